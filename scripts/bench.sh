#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. They print their own ratios against a
# baseline measured in the same run; nothing here passes or fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
setup_windows_build
cmake --build "$build" -j "$jobs" --target archive_bench
start_display
start_wine "$build"
"$build/wine-run" "$build/bin/archive_bench.exe"
