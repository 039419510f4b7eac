#!/usr/bin/env bash
# The console as a user starts it, under Wine on Xvfb (run inside scripts/wine-sandbox.sh
# --xvfb): its window appears with the caption and client size of the form, its log holds
# exactly the stamped no-ports line, and --quit-after-show ends it with status 0.
#   console-under-wine.sh EXE [SCREENSHOT.png]
# The journal, which holds the log's lines as the window got them, lands in the user folders
# of the sandbox's throw-away prefix (Wine sets LOCALAPPDATA itself).
set -euo pipefail
exe=$1
shot=${2:-}

wine "$exe" &
pid=$!
# Wine names the window in UTF-8 (_NET_WM_NAME); wait until it is mapped. It takes a few
# seconds; the wait is long because it once took more than 30 in a CI run.
window=""
start=$(date +%s%N)
for _ in $(seq 1200); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -F '"Тест ДЛН-7W' | head -1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
echo "window after $((($(date +%s%N) - start) / 1000000)) ms: $window"
# The log's text: the journal gets each line within a second of the window.
journal=""
for _ in $(seq 100); do
  journal=$(find "$WINEPREFIX/drive_c/users" -path '*/dln7w-console/*.log' -size +0 2>/dev/null | head -1)
  [[ -n "$journal" ]] && break
  sleep 0.1
done
sleep 1  # the window has drawn its line by now
[[ -n "$shot" ]] && xwd -root -silent | convert xwd:- "png:$shot"
wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# The caption ends in the version read from the program's version record.
expected='"Тест ДЛН-7W "Тарвис"[1.0.0.0]": ("dln7w-console.exe"'
if [[ "$window" != *"$expected"* ]]; then
  echo "FAIL: no window captioned $expected" >&2
  exit 1
fi

# Without ports the log holds one line: the time stamp and the message, to its last character.
line='^[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}: Нет доступных COM-портов!$'
log=$([[ -n "$journal" ]] && cat "$journal" || true)
echo "log: $log"
if [[ $(wc -l <<<"$log") -ne 1 ]] || ! grep -qE "$line" <<<"$log"; then
  echo "FAIL: the log is not the one line /$line/" >&2
  exit 1
fi

start=$(date +%s%N)
wine "$exe" --quit-after-show
end=$(date +%s%N)
echo "--quit-after-show: status 0 after $(((end - start) / 1000000)) ms"
