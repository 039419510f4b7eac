#!/usr/bin/env bash
# Runs a Qt Test program under Wine (inside scripts/wine-sandbox.sh --xvfb) and shows its log:
# under Wine its plain-text log reaches no console, so it goes through a file.
#   run-qtest.sh EXE [args...]
set -uo pipefail
log=$(mktemp /tmp/dln7w-qtest.XXXXXX)
wine "$1" "${@:2}" -o "Z:$log,txt"
rc=$?
cat "$log"
rm -f "$log"
exit "$rc"
