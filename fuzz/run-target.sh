#!/usr/bin/env bash
# Runs one fuzz target as a test: writes its seeds afresh, runs it over them and then
# fuzzes for the given seconds. Fails on any finding, leaving the input that caused it
# in RUN_DIR/artifacts for a person to replay (TARGET RUN_DIR/artifacts/crash-...).
#
#   run-target.sh TARGET RUN_DIR SECONDS
set -euo pipefail
target=$1
run_dir=$2
seconds=$3
rm -rf "$run_dir"
mkdir -p "$run_dir/seeds" "$run_dir/corpus" "$run_dir/artifacts"
"$target" -write_seeds="$run_dir/seeds"
# The first folder collects what the run finds interesting; the seeds are read from the second.
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$run_dir/artifacts/" "$run_dir/corpus" "$run_dir/seeds"
