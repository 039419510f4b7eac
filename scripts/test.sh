#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the ci preset in build-ci/ under CI,
# where warnings are errors; dev in build/ otherwise). Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
preset=dev
[[ "${CI:-}" == "true" ]] && preset=ci
"$root/scripts/build.sh" "$preset"
cd "$root"
ctest --preset "$preset" "$@"
