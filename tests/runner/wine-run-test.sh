#!/usr/bin/env bash
# Checks the Windows test runner's restart rule: a GoogleTest run that ends with an error
# before writing anything is started again, at most twice; a test's own failure and any
# other program's silent failure are not. Also checks that a run ends with its test when
# a process the test started still holds the test's streams.
#
#   wine-run-test.sh WINE_RUN START_FAILURE_EXE
set -u
wine_run=$1
exe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# name | GoogleTest run | silent runs | then | expected status (crashed: any but 0) | expected runs
cases=(
  "passes at once|yes|0|pass|0|1"
  "fails on its own|yes|0|fail|1|1"
  "passes after one start failure|yes|1|pass|0|2"
  "passes after two start failures|yes|2|pass|0|3"
  "fails on its own after a start failure|yes|1|fail|1|2"
  "never starts|yes|5|pass|3|3"
  "not a GoogleTest run|no|1|pass|3|1"
  "crashes|yes|0|crash|crashed|1"
  "crashes, not a GoogleTest run|no|0|crash|crashed|1"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name gtest silent outcome want_status want_runs <<<"$entry"
  count="$work/count"
  rm -f "$count"
  args=("$exe" "Z:$count" "$silent" "$outcome")
  if [ "$gtest" = yes ]; then
    args+=(--gtest_filter=Case.Name)
  fi
  status=0
  "$wine_run" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  runs=$(tr -dc 0-9 <"$count" 2>/dev/null)
  if [ "$want_status" = crashed ] && [ "$status" != 0 ]; then
    want_status=$status
  fi
  if [ "$status" != "$want_status" ] || [ "$runs" != "$want_runs" ]; then
    echo "FAILED: $name: status $status after $runs runs, expected status $want_status after $want_runs runs"
    sed 's/^/  stdout: /' "$work/out"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  elif [ "$runs" -gt "$silent" ] && ! grep -q '^\[==========\]' "$work/out"; then
    echo "FAILED: $name: the output of the run that started is missing"
    failures=$((failures + 1))
  elif [ "$outcome" = crash ] && ! grep -q '^Backtrace:' "$work/out" "$work/err"; then
    # A crash ends the program with the debugger's backtrace, not with a dialog that
    # waits on the display until the test times out.
    echo "FAILED: $name: no backtrace of the crash"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done

# A test that leaves a process behind holding its streams (as a desktop that it started
# does) still ends its run, with its whole output, as soon as it has ended itself. The
# process left behind holds them for as long as the count file exists, which is until
# this script ends, so the reader of the run's output seeing its end and the runner's
# note that the streams were still held show that the run ended first, however long
# the machine takes to start the programs. The time-out only keeps a runner that waits
# for the streams from hanging the test.
rm -f "$work/count"
status=0
WINE_RUN=$wine_run EXE=$exe WORK=$work timeout 120 bash -c \
  '"$WINE_RUN" "$EXE" "Z:$WORK/count" 0 outlive --gtest_filter=Case.Name 2>&1 | cat >"$WORK/held"' || status=$?
if [ "$status" != 0 ]; then
  echo "FAILED: outlived: the run's output did not end with the test within 120 s (status $status)"
  sed 's/^/  output: /' "$work/held"
  failures=$((failures + 1))
elif ! grep -q '^\[  PASSED  \]' "$work/held" || ! grep -q 'still held' "$work/held"; then
  echo "FAILED: outlived: the output is not the test's whole output and the runner's note"
  sed 's/^/  output: /' "$work/held"
  failures=$((failures + 1))
else
  echo "ok: outlived by a process holding its streams"
fi

# No process that the runner starts holds the tests' locks (see wine-run): neither the
# program nor the copies of its streams, which a process the program started may keep
# going after it has ended, and which would keep the locks as long. The program (find,
# reading its input until it ends) is looked at while it runs: once the line fed to it
# has come through the copies, and before its input ends.
locks=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
locks=${locks%/*}/locks
mkfifo "$work/input"
"$wine_run" find.exe "through" <"$work/input" >"$work/found" 2>&1 &
runner=$!
exec {feed}>"$work/input"
echo "through the copies" >&$feed
for _ in $(seq 1 1200); do
  grep -q "through the copies" "$work/found" && break
  kill -0 $runner 2>/dev/null || break
  sleep 0.1
done
holders=()
if grep -q "through the copies" "$work/found"; then
  for link in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$link" 2>/dev/null)" = "$locks/serial.lock" ] || continue
    pid=${link#/proc/}
    pid=${pid%%/*}
    # Only the runner itself holds them, not what it started.
    ancestor=$pid
    while [ "$ancestor" -gt 1 ] && [ "$ancestor" != "$runner" ]; do
      ancestor=$(awk '/^PPid:/ { print $2 }' "/proc/$ancestor/status" 2>/dev/null)
      [ -n "$ancestor" ] || break
    done
    if [ "$pid" != "$runner" ] && [ "$ancestor" = "$runner" ]; then
      holders+=("$pid ($(cat "/proc/$pid/comm" 2>/dev/null))")
    fi
  done
  exec {feed}>&-
  wait $runner
  status=$?
  if [ ${#holders[@]} -gt 0 ]; then
    echo "FAILED: locks: processes the runner started hold the serial lock: ${holders[*]}"
    failures=$((failures + 1))
  elif [ "$status" != 0 ]; then
    echo "FAILED: locks: the program ended with status $status"
    sed 's/^/  output: /' "$work/found"
    failures=$((failures + 1))
  else
    echo "ok: locks held by the runner alone"
  fi
else
  exec {feed}>&-
  wait $runner
  echo "FAILED: locks: the line fed to the program never came through (status $?)"
  sed 's/^/  output: /' "$work/found"
  failures=$((failures + 1))
fi
exit $((failures > 0))
