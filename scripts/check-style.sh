#!/usr/bin/env bash
# scripts/check-style.sh [build-dir, default build]: the formatting of the project's own sources
# (clang-format with the repository's .clang-format) and the static checks of .clang-tidy
# (bugprone, concurrency, performance, readability with the project's naming) on src/, with
# the build's compile_commands.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"

mapfile -t formatted < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                      'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp')
echo "-- clang-format: ${#formatted[@]} files"
clang-format --dry-run --Werror "${formatted[@]}"

# The sources this build compiles (another platform's files are not in its database).
mapfile -t checked < <(git ls-files 'src/*.cpp' | grep -v '_win\.cpp$')
echo "-- clang-tidy: ${#checked[@]} files"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${checked[@]/#/$root/}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2
  exit 1
}
echo "style: clean"
