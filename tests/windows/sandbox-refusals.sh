#!/usr/bin/env bash
# scripts/wine-sandbox.sh refuses to start when something forbidden is reachable inside, and its
# message names it. Each case plants a harmless decoy (DLN7W_SANDBOX_SELFTEST) inside the
# sandbox's own mount namespace; nothing on the host changes and Wine is never started.
#   sandbox-refusals.sh PATH/TO/wine-sandbox.sh      (needs root; exit 77 without it)
# Where the machine cannot give the sandbox what it needs (no namespaces in a chroot, say), or
# shows it something it must refuse (another devtmpfs mounted), the test says so and is skipped
# (exit 77): the sandbox refuses to run Wine there, which is all it can do.
set -uo pipefail
sandbox=$1
[[ $(id -u) -eq 0 ]] || { echo "SKIP: the sandbox needs root"; exit 77; }

plain=$("$sandbox" --check-only 2>&1)
plain_rc=$?
if [[ $plain_rc -eq 98 ]]; then
  echo "SKIP: this machine cannot build the sandbox, and the sandbox refused to run:"
  printf '  %s\n' "$(grep '^wine-sandbox: ' <<<"$plain")"
  exit 77
fi

failed=0
# selftest | what the refusal must name (an extended regular expression)
cases=(
  "name|/dev/ttyS0 visible inside"
  "major|/dev/selftest-node \\(10:229\\) is a character device"
  "devtmpfs|a devtmpfs \\(the host's devices\\) is mounted at ([^;]* )?/tmp/dln7w-sandbox\\.[A-Za-z0-9]+( [^;]*)?; unmount it"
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
if [[ $plain_rc -eq 0 ]] && grep -q '^checks passed$' <<<"$plain"; then
  exit "$failed"
fi
# A devtmpfs the machine itself has mounted (a chroot's /dev) reaches into every sandbox.
if [[ $plain_rc -eq 97 ]] &&
  grep -qE "^wine-sandbox: refusing to run: a devtmpfs \(the host's devices\) is mounted at " <<<"$plain"; then
  ((failed)) && exit 1
  echo "SKIP: the decoys were refused, but this machine has a devtmpfs mounted that the sandbox"
  echo "  must refuse too, so it refuses to run Wine here at all:"
  printf '  %s\n' "$(grep '^wine-sandbox: ' <<<"$plain")"
  exit 77
fi
echo "FAIL: without a decoy the checks must pass; said (status $plain_rc):" >&2
printf '  %s\n' "$plain" >&2
exit 1
