#!/usr/bin/env bash
# scripts/soak.sh [minutes, default 20] [build-dir, default build]: a long load test of the
# console against the virtual panel. Not part of CI.
#
# Starts dln7w-panel (--machine --quiet) on a private virtual-port folder and the soak driver
# (bench/soak: the real main window, offscreen, connected to COM241 with the load test on at
# its defaults). The driver samples its own memory, descriptors and threads once a minute; the
# panel counts the frames it receives. At the end prints the samples, growth per hour and per
# log line, and frames lost (sent by the console but never received by the panel).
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
echo "minute  rss_kib  fds  threads  log_lines  frames_sent  panel_frames_in_the_minute_before"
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
       printf "%6d  %7d  %3d  %7d  %9d  %11d  %d\n", m, f["rss_kib"], f["fds"], f["threads"],
              f["log_lines"], f["frames_sent"], panel[m - 1]
     }' "$work/panel-minutes.txt" "$work/driver.log"

awk 'FNR == 1 { file++ }
     file == 1 && /^SAMPLE/ {
       for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
       # Growth is counted from the second sample (a minute in): start-up, the timer thread and
       # the pooled threads of Qt come before it.
       n++
       if (n == 1) { s_r = f["rss_kib"]; s_d = f["fds"]; s_h = f["threads"] }
       if (n <= 2) { t0 = f["t"]; r0 = f["rss_kib"]; d0 = f["fds"]; h0 = f["threads"]; l0 = f["log_lines"] }
       t1 = f["t"]; r1 = f["rss_kib"]; d1 = f["fds"]; h1 = f["threads"]; l1 = f["log_lines"]
     }
     file == 1 && /^RESULT/ {
       for (i = 2; i <= NF; ++i) { split($i, kv, "="); res[kv[1]] = kv[2] }
     }
     file == 2 && /^STATS total/ {
       for (i = 3; i <= NF; ++i) { split($i, kv, "="); tot[kv[1]] = kv[2] }
     }
     END {
       hours = (t1 - t0) / 3600
       received = tot["frames"] + tot["bad"]
       print ""
       printf "run: %.1f min; load test at its defaults (count-down every 1000 ms, random frame every 3 ms)\n", res["seconds"] / 60
       printf "frames: sent by the console %d, received by the panel %d (bad %d, skipped bytes %d), lost %d\n",
              res["frames_sent"], received, tot["bad"], tot["skipped"], res["frames_sent"] - received
       printf "send failures logged: %d, link losses: %d\n", res["send_failures"], res["link_lost"]
       printf "RSS: %d KiB at start, %d KiB after a minute, %d KiB at end: %+.0f KiB per hour, %.0f bytes per log line (%d lines)\n",
              s_r, r0, r1, (hours > 0 ? (r1 - r0) / hours : 0), (l1 > l0 ? (r1 - r0) * 1024 / (l1 - l0) : 0), l1 - l0
       printf "fds: %d at start, %d after a minute, %d at end (%+.1f per hour)\n",
              s_d, d0, d1, (hours > 0 ? (d1 - d0) / hours : 0)
       printf "threads: %d at start, %d after a minute, %d at end (%+.1f per hour)\n",
              s_h, h0, h1, (hours > 0 ? (h1 - h0) / hours : 0)
     }' "$work/driver.log" "$work/panel.log"
