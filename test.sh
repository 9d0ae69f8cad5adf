#!/usr/bin/env bash
# Builds everything and runs every test: the Windows build under Wine (with Xvfb when
# there is no display), the portable code natively under sanitizers, the fuzz targets
# over their seeds and for a few seconds more, and a compile of the core library and the
# native calls' unwind frame for 32-bit Windows. Does all set-up on a fresh Debian 12
# machine.
#
#   ./test.sh            everything
#   ./test.sh -R regex   only the Windows, native and fuzz tests whose names match
#
# ZORVA_BUILD_ROOT=dir puts the three build folders under dir instead of here;
# ZORVA_JOBS=n limits the build and the test runs to n jobs (default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
source scripts/common.sh

ctest_args=("$@")

setup_windows_build
log "building (x86_64 Windows)"
cmake --build "$build" -j "$jobs"

log "building (native, sanitizers)"
cmake -S . -B "$build_native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >"$build_native.configure.log" 2>&1 || { cat "$build_native.configure.log"; exit 1; }
cmake --build "$build_native" -j "$jobs"

log "building (native, fuzz targets)"
configure_fuzz_build
cmake --build "$build_fuzz" -j "$jobs"

log "building (i686 Windows, core library and unwind frame)"
cmake -S . -B "$build_i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
  -DZORVA_CORE_ONLY=ON >"$build_i686.configure.log" 2>&1 || { cat "$build_i686.configure.log"; exit 1; }
cmake --build "$build_i686" -j "$jobs" --target core unwind_frame

start_display
start_wine "$build"

failed=()
log "running the Windows tests under Wine"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 "${ctest_args[@]}") || failed+=("$build")
log "running the native tests"
(cd "$build_native" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 300 "${ctest_args[@]}") || failed+=("$build_native")
log "running the fuzz targets"
(cd "$build_fuzz" && ctest --output-on-failure -j "$jobs" --timeout 120 "${ctest_args[@]}") || failed+=("$build_fuzz")

if [ ${#failed[@]} -ne 0 ]; then
  for dir in "${failed[@]}"; do
    print_failed_tests "$dir"
  done
  log "FAILED"
  exit 1
fi
log "all tests passed"
