#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console. Unless told otherwise
# (DLN7W_NO_PANEL=1), a virtual panel runs in the background while the console is open, so
# there is always a port to talk to: COM241 (ttyV0) in the console's port list. When the
# console closes, the panel's summary of the session is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev

console="$root/build/src/console/dln7w-console"
panel="$root/build/src/panel/dln7w-panel"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No graphical display: DISPLAY and WAYLAND_DISPLAY are unset, so the console's window" >&2
  echo "cannot be shown. Run this from a desktop session, or under a virtual display:" >&2
  echo "  xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

panel_pid=""
panel_log=""
stop_panel() {
  if [[ -n "$panel_pid" ]] && kill -0 "$panel_pid" 2>/dev/null; then
    kill -TERM "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
  fi
  panel_pid=""
  if [[ -n "$panel_log" ]]; then
    # The panel's whole-session summary, the last thing it prints, outlives its file only here;
    # the once-a-second lines before it are left out.
    if grep -qE '^(Итоги за|Summary over) ' "$panel_log"; then
      echo
      echo "Virtual panel, at exit:"
      sed -nE '/^(Итоги за|Summary over) /,$p' "$panel_log"
    fi
    rm -f "$panel_log"
    panel_log=""
  fi
}
trap stop_panel EXIT INT TERM

if [[ "${DLN7W_NO_PANEL:-}" != "1" ]]; then
  panel_log=$(mktemp)
  "$panel" --quiet >"$panel_log" 2>&1 &
  panel_pid=$!
  # The panel prints its port first; wait for it so the console's scan finds it.
  for _ in $(seq 100); do
    grep -q "COM2" "$panel_log" 2>/dev/null && break
    kill -0 "$panel_pid" 2>/dev/null || { cat "$panel_log" >&2; exit 1; }
    sleep 0.05
  done
  echo "Virtual panel: $(head -n 1 "$panel_log")"
fi

"$console" "$@"
