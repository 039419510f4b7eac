#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DDLN7W_BUILD_TESTS=OFF -DDLN7W_BUILD_BENCH=OFF
echo "Built. The console arrives with the console issue."
