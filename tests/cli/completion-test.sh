#!/usr/bin/env bash
# tests/cli/completion-test.sh <dln7w> <dln7w-panel> <completion file>: the bash completion of
# dln7w offers its commands, each command's options, send's command words, the COM numbers of
# the ports present (a virtual panel started here, in folders of this test's own), plan files
# and the saved sheets of the buses.
set -uo pipefail
program=${1:?} panel=${2:?} completion=${3:?}
if [[ ! -f /usr/share/bash-completion/bash_completion ]]; then
  echo "bash-completion is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
panel_pid=
cleanup() {
  [[ -n "$panel_pid" ]] && kill -TERM "$panel_pid" 2>/dev/null && wait "$panel_pid"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/ports/dev" "$work/ports/sys/class/tty" "$work/bin" "$work/plans"
reports="$XDG_DATA_HOME/dln7w-console/reports"
mkdir -p "$reports"
touch "$reports/2027-01-04_10-33-38_bus-COM241.csv" "$reports/2027-01-04_10-33-38_bus-COM241.html" \
  "$reports/2027-01-04_11-00-00_check-002.csv" "$work/plans/vokzal.csv" "$work/plans/notes.pdf"
# The completion runs "dln7w": this build's, looking at empty device trees and the panel only.
printf '#!/bin/sh\nexec "%s" "$@" --port-root "%s"\n' "$program" "$work/ports" >"$work/bin/dln7w"
chmod +x "$work/bin/dln7w"
export PATH="$work/bin:$PATH"

"$panel" --machine --quiet >"$work/panel.out" 2>&1 &
panel_pid=$!
for _ in $(seq 100); do
  grep -q '^PORT ' "$work/panel.out" && break
  sleep 0.1
done

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"

failures=0
# complete <line> <expected words, blank-separated, sorted>
complete_line() {
  local line=$1 expected=$2
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ "$line" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _dln7w dln7w "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ *$//')
  if [[ "$got" == "$expected" ]]; then
    echo "ok: '$line' -> '$got'"
  else
    echo "FAIL: '$line' -> '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

complete_line "dln7w " "--help --version assign check loadtest monitor ports send"
complete_line "dln7w lo" "loadtest"
complete_line "dln7w send " "COM241"
complete_line "dln7w monitor com2" "COM241"
complete_line "dln7w send COM241 gr" "green"
complete_line "dln7w send COM241 --address 5 s" "segment show-address"
complete_line "dln7w send COM241 green " ""
complete_line "dln7w loadtest --" "--address --duration --green --help --interval --pause --port-root --red --value"
complete_line "dln7w check COM241 --f" "--firmware"
complete_line "dln7w loadtest COM241 --address " ""
complete_line "dln7w ports " ""
complete_line "dln7w assign " "COM241"
complete_line "dln7w assign COM241 --" "--allow-reuse --factory-address --help --new-sheet --plan --port-root --sheet --yes"
complete_line "dln7w assign COM241 --plan $work/plans/" "$work/plans/vokzal.csv"
complete_line "dln7w assign COM241 --sheet " "2027-01-04_10-33-38_bus-COM241"
complete_line "dln7w check COM241 --address 2 --s" "--sheet"
complete_line "dln7w assign COM241 --factory-address " ""

((failures == 0)) || exit 1
echo "completion: all checks passed"
