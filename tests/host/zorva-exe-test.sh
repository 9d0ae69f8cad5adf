#!/usr/bin/env bash
# Runs zorva.exe under Wine in a fresh folder for one scenario, answers the message box
# it must show (found on the display with xdotool) and checks its output, exit code and
# error log.
#
#   zorva-exe-test.sh SCENARIO BUILD_DIR SOURCE_DIR ARCHIVE_KEY
set -u
scenario=$1
build=$2
source=$3
key=$4
wine_run=$build/wine-run
exe=$build/bin/zorva.exe
home=$(sed -n "s/^export HOME='\(.*\)'$/\1/p" "$wine_run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/run"

fail() {
  echo "FAIL ($scenario): $*"
  for f in out err; do
    if [ -f "$work/$f.txt" ]; then echo "--- std$f:"; cat "$work/$f.txt"; fi
  done
  exit 1
}

pack() {
  python3 "$source/tools/pack-archive" --quiet --mode both --key "$key" "$work/src" "$work/run/vedmarsk.daf" ||
    fail "packing failed"
}

# Starts the program, waits for a message box with the given caption, presses its
# button and waits for the program to end; leaves the exit code in $rc.
run_and_answer() {
  local caption=$1 win="" i
  (cd "$work/run" && "$wine_run" "$exe" >"$work/out.txt" 2>"$work/err.txt" </dev/null; echo $? >"$work/rc") &
  for i in $(seq 1 600); do
    win=$(xdotool search --name "^$caption\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] || [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  [ -n "$win" ] || fail "no message box captioned '$caption' appeared"
  xdotool key --window "$win" Return
  for i in $(seq 1 300); do
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  [ -f "$work/rc" ] || fail "the program did not end after its message box was answered"
  rc=$(cat "$work/rc")
}

# Waits for a top-level window whose title starts with the text; prints its id.
wait_for_window() {
  local title=$1 win="" i
  for i in $(seq 1 600); do
    win=$(xdotool search --name "^$title" 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then echo "$win"; return 0; fi
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  return 1
}

# Waits until standard output holds the text.
wait_for_output() {
  local text=$1 i
  for i in $(seq 1 600); do
    if grep -qF -- "$text" "$work/out.txt" 2>/dev/null; then return 0; fi
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  fail "the output never showed '$text'"
}

# Presses a key in a window of the program.
press() {
  local win=$1 key=$2
  xdotool windowfocus "$win" 2>/dev/null
  xdotool key --window "$win" "$key"
}

expect_in() {
  local file=$1 text=$2
  grep -qF -- "$text" "$file" || fail "'$text' is not in $(basename "$file")"
}

case "$scenario" in
  script-error)
    cat >"$work/src/init.lua" <<'EOF'
print("hello from init")
local thing = require("mod.thing")
print("mod.thing says " .. thing.value)
local helper = require("util.helper")
print("util.helper says " .. helper.name)
local function inner() error("deliberate failure") end
inner()
EOF
    mkdir -p "$work/src/mod" "$work/src/lib/util"
    echo 'return { value = 42 }' >"$work/src/mod/thing.lua"
    echo 'return { name = "the lib helper" }' >"$work/src/lib/util/helper.lua"
    pack
    log="$home/My Company/My Application/error.log"
    rm -f "$log"
    run_and_answer "Software Failure"
    [ "$rc" = 255 ] || fail "exit code $rc, expected 255 (-1)"
    expect_in "$work/out.txt" "hello from init"
    expect_in "$work/out.txt" "mod.thing says 42"
    expect_in "$work/out.txt" "util.helper says the lib helper"
    [ -f "$log" ] || fail "no error log at $log"
    expect_in "$log" "init.lua:6: deliberate failure"
    expect_in "$log" "stack traceback:"
    expect_in "$log" "in function 'inner'"
    expect_in "$log" "Number of processors: "
    expect_in "$work/err.txt" "An error log has been written to:"
    expect_in "$work/err.txt" "Please email this file to "
    ;;
  missing-archive)
    run_and_answer "Start-up Failure"
    [ "$rc" = 1 ] || fail "exit code $rc, expected 1"
    expect_in "$work/err.txt" "Failed to open file vedmarsk.daf"
    ;;
  corrupt-archive)
    printf 'NOT AN ARCHIVE AT ALL' >"$work/run/vedmarsk.daf"
    run_and_answer "Start-up Failure"
    [ "$rc" = 1 ] || fail "exit code $rc, expected 1"
    expect_in "$work/err.txt" "Archive file vedmarsk.daf is corrupted"
    ;;
  no-project)
    echo "just data" >"$work/src/data.txt"
    pack
    run_and_answer "Start-up Failure"
    [ "$rc" = 1 ] || fail "exit code $rc, expected 1"
    expect_in "$work/err.txt" "File not found: init.lua"
    ;;
  demo)
    cp -r "$source/demo/." "$work/src/"
    pack
    (cd "$work/run" && "$wine_run" "$exe" >"$work/out.txt" 2>"$work/err.txt" </dev/null; echo $? >"$work/rc") &
    win=$(wait_for_window "zorva demo") || fail "the demo's window did not appear"
    wait_for_output "demo: run 1 started"
    press "$win" F5
    wait_for_output "demo: run 2 started"
    win=$(wait_for_window "zorva demo") || fail "the demo's window did not come back after the restart"
    press "$win" Escape
    for i in $(seq 1 300); do
      if [ -f "$work/rc" ]; then break; fi
      sleep 0.1
    done
    [ -f "$work/rc" ] || fail "the demo did not end on Escape"
    rc=$(cat "$work/rc")
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    expect_in "$work/out.txt" "demo: restarting after run 1"
    expect_in "$work/out.txt" "demo: event key f5 down"
    expect_in "$work/out.txt" "demo: quitting in run 2"
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
