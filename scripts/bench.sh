#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. They print their own ratios against a
# baseline measured in the same run; nothing here passes or fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
setup_windows_build
benchmarks=(archive_bench scene_bench reader_bench particle_bench animation_bench transform_bench shader_compile_bench text_bench binding_bench window_bench interpreter_bench frame_bench)
# The desktop keeper too: see start_wine.
cmake --build "$build" -j "$jobs" --target "${benchmarks[@]}" desktop-keeper
start_display
start_wine "$build"
# They run in a folder of the build: the frame benchmark keeps the copies of the
# Direct3D 9 shaders it compiles (and their compiled-shader cache) in its working folder.
mkdir -p "$build/bench-run"
build_dir=$(cd "$build" && pwd)
for bench in "${benchmarks[@]}"; do
  log "$bench"
  (cd "$build_dir/bench-run" && "$build_dir/wine-run" "$build_dir/bin/$bench.exe")
done
