#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. They print their own ratios against a
# baseline measured in the same run; nothing here passes or fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
setup_windows_build
benchmarks=(archive_bench scene_bench reader_bench particle_bench animation_bench shader_compile_bench text_bench binding_bench frame_bench_gl)
cmake --build "$build" -j "$jobs" --target "${benchmarks[@]}"
start_display
start_wine "$build"
for bench in "${benchmarks[@]}"; do
  log "$bench"
  "$build/wine-run" "$build/bin/$bench.exe"
done
