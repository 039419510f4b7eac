#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the ci preset in build-ci/ under CI,
# where warnings are errors; dev in build/ otherwise), then the serial rig: the console on the
# kernel's own USB-serial and UART drivers in a QEMU guest. Extra arguments go to ctest and run
# only the tests they choose, without the rig; DLN7W_NO_RIG=1 leaves the rig out as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
preset=dev
rig=rig
[[ "${CI:-}" == "true" ]] && preset=ci && rig=rig-ci
"$root/scripts/build.sh" "$preset"
cd "$root"
ctest --preset "$preset" "$@"
(($# == 0)) && [[ "${DLN7W_NO_RIG:-}" != 1 ]] || exit 0
echo "== the serial rig (ctest --preset $rig)"
started=$SECONDS
ctest --preset "$rig"
echo "rig: $((SECONDS - started)) s"
