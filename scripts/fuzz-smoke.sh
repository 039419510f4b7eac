#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed time on its corpus.
# scripts/fuzz-smoke.sh [seconds-per-target (default 8)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-8}
dir="$root/build-fuzz"
"$root/scripts/build.sh" fuzz
status=0
for target in "$dir"/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  echo "-- $name (${seconds} s)"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work" \
      2>"$work.log"; then
    tail -40 "$work.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work.log" | tail -2
  fi
  rm -rf "$work" "$work.log"
done
exit $status
