#!/usr/bin/env bash
# scripts/wine-sandbox.sh refuses to start when something forbidden is reachable inside, and its
# message names it. Each case plants a harmless decoy (DLN7W_SANDBOX_SELFTEST) inside the
# sandbox's own mount namespace; nothing on the host changes and Wine is never started.
#   sandbox-refusals.sh PATH/TO/wine-sandbox.sh      (needs root; exit 77 without it)
set -uo pipefail
sandbox=$1
[[ $(id -u) -eq 0 ]] || { echo "SKIP: the sandbox needs root"; exit 77; }

failed=0
# selftest | what the refusal must name (an extended regular expression)
cases=(
  "name|/dev/ttyS0 visible inside"
  "major|/dev/selftest-node \\(10:229\\) is a character device"
  "devtmpfs|a devtmpfs \\(the host's devices\\) is mounted at /tmp/dln7w-sandbox\\.[A-Za-z0-9]+; unmount it"
)
for c in "${cases[@]}"; do
  selftest=${c%%|*} expected=${c#*|}
  out=$(DLN7W_SANDBOX_SELFTEST=$selftest "$sandbox" --check-only 2>&1)
  rc=$?
  if [[ $rc -eq 97 ]] && grep -qE "^wine-sandbox: refusing to run: .*$expected" <<<"$out"; then
    echo "ok: $selftest"
  else
    echo "FAIL: $selftest: status $rc, wanted 97 and /$expected/; said:" >&2
    printf '  %s\n' "$out" >&2
    failed=1
  fi
done
out=$("$sandbox" --check-only 2>&1) && grep -q '^checks passed$' <<<"$out" || {
  echo "FAIL: without a decoy the checks must pass; said:" >&2
  printf '  %s\n' "$out" >&2
  failed=1
}
exit "$failed"
