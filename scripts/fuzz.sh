#!/usr/bin/env bash
# Runs fuzzing campaigns on the fuzz targets of fuzz/, natively with clang (build-fuzz/).
# Each target keeps its corpus outside the checkout, in ZORVA_FUZZ_DIR/<target>
# (default ~/.cache/zorva-fuzz), so that later campaigns start from what earlier ones
# found; it is seeded afresh from the target's own writers every time. Inputs that
# crash, leak, time out or fail a check are left in ZORVA_FUZZ_DIR/<target>/artifacts.
#
#   scripts/fuzz.sh                  every target, 600 seconds each
#   scripts/fuzz.sh TARGET [SECONDS] one target (archive, config, obj...)
#   scripts/fuzz.sh all SECONDS      every target, SECONDS each
#
# ZORVA_JOBS=n fuzzes each target with n processes at once (libFuzzer's fork mode;
# default 1). The script builds the targets first, so run one campaign at a time while
# the sources change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh

which=${1:-all}
seconds=${2:-600}
fuzz_dir=${ZORVA_FUZZ_DIR:-$HOME/.cache/zorva-fuzz}
workers=${ZORVA_JOBS:-1}

configure_fuzz_build
cmake --build "$build_fuzz" -j "$(nproc)"

if [ "$which" = all ]; then
  targets=()
  for program in "$build_fuzz"/bin/fuzz_*; do
    targets+=("$(basename "$program" | sed 's/^fuzz_//')")
  done
else
  targets=("$which")
fi

status=0
for target in "${targets[@]}"; do
  program=$build_fuzz/bin/fuzz_$target
  if [ ! -x "$program" ]; then
    log "no fuzz target $target (see fuzz/CMakeLists.txt)"
    exit 1
  fi
  dir=$fuzz_dir/$target
  rm -rf "$dir/seeds"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts"
  "$program" -write_seeds="$dir/seeds" >/dev/null
  parallel=()
  if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers")
  fi
  log "fuzzing $target for $seconds s (corpus $dir/corpus)"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${parallel[@]}" -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$dir/seeds" \
      >"$dir/last-run.log" 2>&1; then
    log "FINDING in $target: see $dir/last-run.log and $dir/artifacts"
    status=1
  fi
  tail -n 7 "$dir/last-run.log" | grep '^stat::' || true
done
exit $status
