#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console. Unless told otherwise
# (DLN7W_NO_PANEL=1), a virtual panel runs in the background while the console is open, so
# there is always a port to talk to: COM241 (ttyV0) in the console's port list.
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
  [[ -n "$panel_log" ]] && rm -f "$panel_log"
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
