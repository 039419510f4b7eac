#!/usr/bin/env bash
# scripts/render-console.sh [build-dir] [output-dir]: renders the console's main window offscreen,
# its load-test dialog and the exchange window to PNG files for a look at the layout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
out=${2:-$dir/render}
[[ -f "$dir/CMakeCache.txt" ]] || (cd "$root" && cmake --preset dev >/dev/null)
cmake --build "$dir" --target dln7w-render-console -j2 >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$dir/tests/console/dln7w-render-console" "$out"
