#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DDLN7W_WERROR=ON)
"$root/scripts/build.sh" "$root/build" "${extra[@]}"
cd "$root/build"
ctest --output-on-failure --no-tests=error -j2 "$@"
