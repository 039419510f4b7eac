#!/usr/bin/env bash
# scripts/soak.sh [minutes, default 20] [build-dir, default build]: a long load test of the
# console against the virtual panel. Not part of CI.
#
# Starts dln7w-panel (--machine --quiet) on a private virtual-port folder and the soak driver
# (bench/soak: the real main window, offscreen, connected to COM241 with the load test on at
# its defaults). The driver samples its own memory, descriptors and threads once a minute and
# counts the frames its journal says it sent; the panel counts the frames it receives. The
# view keeps the console's default bound of 100000 lines (reached after some 5 minutes) unless
# DLN7W_LOG_LINES says otherwise. At the end prints the samples, growth over the last half of
# the run, bytes per line in the view at its bound, the journal's size per hour, and frames sent
# against received.
# Needs the build with benchmarks (-DDLN7W_BUILD_BENCH=ON, the default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-20}
build=$(cd "${2:-$root/build}" && pwd)
panel=$build/src/panel/dln7w-panel
driver=$build/bench/soak/bench_soak
for program in "$panel" "$driver"; do
  [[ -x $program ]] || { echo "soak: $program is missing; build with benchmarks first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dln7w-soak-XXXXXX")
# The panel and the driver share this private folder; nothing else on the machine sees it.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export XDG_STATE_HOME=$work/state
export XDG_DATA_HOME=$work/data
cap=${DLN7W_LOG_LINES:-100000}

panel_pid=
cleanup() {
  if [[ -n $panel_pid ]] && kill -0 "$panel_pid" 2>/dev/null; then
    kill -TERM "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

"$panel" --machine --quiet >"$work/panel.log" 2>"$work/panel.err" &
panel_pid=$!
for _ in $(seq 100); do
  [[ -L $XDG_RUNTIME_DIR/dln7w/ttyV0 ]] && break
  sleep 0.1
done
[[ -L $XDG_RUNTIME_DIR/dln7w/ttyV0 ]] || { echo "soak: the panel did not register ttyV0" >&2; cat "$work/panel.err" >&2; exit 1; }

echo "soak: $minutes min, files in $work"
"$driver" "$minutes" 60 241 >"$work/driver.log" 2>"$work/driver.err" || {
  echo "soak: the driver failed" >&2; cat "$work/driver.err" >&2; exit 1; }
kill -TERM "$panel_pid"
wait "$panel_pid" || true
panel_pid=

echo
echo "minute  rss_kib  fds  threads  view_lines  journal_lines  frames_sent  panel_frames_in_the_minute_before"
# Frames the panel received per minute of its own clock, from its once-a-second lines.
awk '/^STATS second/ {
       for (i = 3; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
       per[int(f["t"] / 60)] += f["frames"]
     }
     END { for (m in per) print m, per[m] }' "$work/panel.log" | sort -n >"$work/panel-minutes.txt"
awk 'NR == FNR { panel[$1] = $2; next }
     /^SAMPLE/ {
       for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
       m = int(f["t"] / 60 + 0.5)
       printf "%6d  %7d  %3d  %7d  %10d  %13d  %11d  %d\n", m, f["rss_kib"], f["fds"], f["threads"],
              f["view_lines"], f["journal_lines"], f["frames_sent"], panel[m - 1]
     }' "$work/panel-minutes.txt" "$work/driver.log"

awk -v cap="$cap" 'FNR == 1 { file++ }
     file == 1 && /^SAMPLE/ {
       for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
       n++
       t[n] = f["t"]; r[n] = f["rss_kib"]; d[n] = f["fds"]; h[n] = f["threads"]; v[n] = f["view_lines"]
       if (n == 1) { r_empty = f["rss_kib"] }
       if (!at_cap && f["view_lines"] >= cap) { at_cap = n }
     }
     file == 1 && /^RESULT/ {
       for (i = 2; i <= NF; ++i) { split($i, kv, "="); res[kv[1]] = kv[2] }
     }
     file == 2 && /^STATS total/ {
       for (i = 3; i <= NF; ++i) { split($i, kv, "="); tot[kv[1]] = kv[2] }
     }
     END {
       # The last half of the run (15 minutes of a 30-minute run), the view long at its bound.
       half = n; for (k = 1; k <= n; ++k) if (t[k] >= t[n] / 2) { half = k; break }
       hours = res["seconds"] / 3600
       received = tot["frames"] + tot["bad"]
       print ""
       printf "run: %.1f min; load test at its defaults (count-down every 1000 ms, random frame every 3 ms); view bound %d lines\n", res["seconds"] / 60, cap
       printf "frames: sent according to the journal %d, received by the panel %d (bad %d, skipped bytes %d), difference %d\n",
              res["frames_sent"], received, tot["bad"], tot["skipped"], res["frames_sent"] - received
       printf "send failures logged: %d, link losses: %d\n", res["send_failures"], res["link_lost"]
       printf "RSS: %d KiB at start, %d KiB at minute %.0f, %d KiB at end: %+d KiB over the last %.0f min (target: < 5120)\n",
              r[1], r[half], t[half] / 60, r[n], r[n] - r[half], (t[n] - t[half]) / 60
       lo = r[half]; hi = r[half]; for (k = half; k <= n; ++k) { if (r[k] < lo) lo = r[k]; if (r[k] > hi) hi = r[k] }
       printf "RSS over the last %.0f min: lowest %d KiB, highest %d KiB\n", (t[n] - t[half]) / 60, lo, hi
       if (at_cap)
         printf "view: bound of %d lines reached after %.0f s; %.0f bytes resident per line in view at the bound\n",
                cap, t[at_cap], (r[at_cap] - r_empty) * 1024 / cap
       printf "journal: %d lines, %d bytes = %.1f MiB per hour (%s)\n",
              res["journal_lines"], res["journal_bytes"], (hours > 0 ? res["journal_bytes"] / hours / 1048576 : 0), res["journal"]
       printf "fds: %d at start, %d at end; threads: %d at start, %d at end\n", d[1], d[n], h[1], h[n]
     }' "$work/driver.log" "$work/panel.log"
