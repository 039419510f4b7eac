#!/usr/bin/env bash
# scripts/build.sh [preset, default dev]: configures and builds with a preset of
# CMakePresets.json (dev, ci, asan, tsan, fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
