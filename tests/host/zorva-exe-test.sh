#!/usr/bin/env bash
# Runs zorva.exe under Wine in a fresh folder for one scenario, answers the message box
# it must show (found on the display with xdotool) and checks its output, exit code and
# error log.
#
#   zorva-exe-test.sh SCENARIO BUILD_DIR SOURCE_DIR ARCHIVE_KEY [SECONDS]
#
# SECONDS is the time the scenario's test is given (its CTest time-out, 120 unless
# given). The scenario's waits end a margin before it, so that one that runs out can
# still say why, and what it started still ends with it: killed by CTest in the middle
# of a wait, it would say nothing and leave its folder behind.
set -u
scenario=$1
build=$2
source=$3
key=$4
seconds=${5:-120}
deadline=$((SECONDS + seconds - 20))
wine_run=$build/wine-run
exe=$build/bin/zorva.exe
# The cases that draw frames run the test build with the recording renderer; the deep
# trees run with a small stack for the scripts.
case "$scenario" in
  engine-frames | engine-drawing | engine-motion) exe=$build/bin/zorva-recording.exe ;;
  deep-hierarchy) exe=$build/bin/zorva-small-stack.exe ;;
esac
home=$(sed -n "s/^export HOME='\(.*\)'$/\1/p" "$wine_run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/run"

# Prints the keys that the display's X server holds down, or with --release releases them
# (see held-keys.py).
held_keys() {
  python3 "$source/tests/host/held-keys.py" "$@"
}

fail() {
  local when="after $SECONDS s of its $seconds"
  if ((SECONDS >= deadline)); then
    when="$when, its time ran out"
  fi
  echo "FAIL ($scenario, $when): $*"
  for f in out err; do
    if [ -f "$work/$f.txt" ]; then echo "--- std$f:"; cat "$work/$f.txt"; fi
  done
  exit 1
}

# The scenario presses keys and answers boxes on the Wine desktop that every test run of
# this build shares: it holds the serial lock alone (see wine-run) for as long as it
# runs, and its programs run under it.
source "$source/scripts/test-locks.sh"
lock_fds=()
take_test_locks "$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")" serial "$deadline" ||
  fail "another test run of this build kept the Wine desktop for the scenario's whole time"
export ZORVA_LOCKS_HELD=${lock_fds[0]}
# A key that a scenario leaves held on the display's server would swallow the next
# press of that key in a later scenario (see held-keys.py): released on every way out,
# once the desktop is the scenario's (a scenario still waiting for it would release the
# keys of another run's scenario).
trap 'held_keys --release >/dev/null 2>&1; rm -rf "$work"' EXIT

pack() {
  python3 "$source/tools/pack-archive" --quiet --mode both --key "$key" "$work/src" "$work/run/vedmarsk.daf" ||
    fail "packing failed"
}

# Starts the program in the run folder, in the background; its exit code goes to $work/rc.
# A program still running when this script ends (a failure, or a timeout's kill) ends
# with it, each process of the chain killed as its parent goes: left on the Wine
# desktop, its window would take the keys meant for the tests after it.
start_program() {
  setpriv --pdeathsig KILL bash -c 'cd "$1" && setpriv --pdeathsig KILL "$2" "$3" >"$4/out.txt" 2>"$4/err.txt" </dev/null
                                    echo $? >"$4/rc"' start_program "$work/run" "$wine_run" "$exe" "$work" &
}

# Starts the program, waits for a message box with the given caption, presses its
# button and waits for the program to end; leaves the exit code in $rc.
run_and_answer() {
  local caption=$1 win=""
  start_program
  while ((SECONDS < deadline)); do
    win=$(xdotool search --name "^$caption\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] || [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  [ -n "$win" ] || fail "no message box captioned '$caption' appeared"
  press "$win" Return
  wait_for_exit "the program did not end after its message box was answered"
}

# Waits for a top-level window whose title starts with the text; prints its id.
wait_for_window() {
  local title=$1 win=""
  while ((SECONDS < deadline)); do
    win=$(xdotool search --name "^$title" 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then echo "$win"; return 0; fi
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  return 1
}

# Waits for the program to end; fails with the reason given when it does not. The wait
# lasts to the scenario's end: with no window manager on the virtual display, Wine waits
# for one each time it hides a bordered window (two seconds, stretched to tens under a
# busy machine).
wait_for_exit() {
  while ((SECONDS < deadline)); do
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  [ -f "$work/rc" ] || fail "$1${last_key:+ (the last key pressed: $last_key; $(window_state))}"
  rc=$(cat "$work/rc")
}

# Says whether the window the last key went to is still there, and whether what it
# shows changes over a second (a program that still draws its frames).
window_state() {
  xdotool getwindowname "$last_window" >/dev/null 2>&1 || { echo "its window is gone"; return; }
  import -window "$last_window" "RGB:$work/state-1.rgb" 2>/dev/null
  sleep 1
  import -window "$last_window" "RGB:$work/state-2.rgb" 2>/dev/null
  if cmp -s "$work/state-1.rgb" "$work/state-2.rgb"; then
    echo "its window is there, showing the same picture a second apart"
  else
    echo "its window is there, and its picture changes"
  fi
  echo "the windows of the Wine desktop:"
  "$wine_run" "$build/bin/show-windows.exe" </dev/null 2>&1
}

# Waits until standard output holds the text.
wait_for_output() {
  local text=$1
  while ((SECONDS < deadline)); do
    if grep -qF -- "$text" "$work/out.txt" 2>/dev/null; then return 0; fi
    if [ -f "$work/rc" ]; then break; fi
    sleep 0.1
  done
  fail "the output never showed '$text'"
}

# Gives a window of the program the X keyboard focus and waits until it has it (a window
# that is not mapped yet refuses it); fails saying where the focus is when it never comes.
focus_window() {
  local win=$1 i
  for i in $(seq 1 100); do
    ((SECONDS < deadline)) || break
    xdotool windowfocus "$win" 2>/dev/null
    if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; then return 0; fi
    sleep 0.1
  done
  fail "window $win did not get the keyboard focus; $(keyboard_state)"
}

# Says which window has the X keyboard focus and which keys the X server holds down.
keyboard_state() {
  local held
  held=$(held_keys 2>&1)
  echo "the X focus is on $(xdotool getwindowfocus 2>&1), the X server holds ${held:-no key} down"
}

# Presses a key in a window of the program; the key, the window and what had the X
# focus then are kept for the message of a failure that follows. The press and the
# release both go through the X server to the focused window: xdotool sends a key to a
# window that has lost the focus (as a window the program closes on the press has) as
# an event of its own, and such a release leaves the key down in the server.
press() {
  local win=$1 key=$2
  focus_window "$win"
  last_key="$key to window $win, with the focus on $(xdotool getwindowfocus 2>&1)"
  last_window=$win
  xdotool key "$key"
}
last_key=""
last_window=""

# Fails when the X server holds a key down (a later press of it would be lost), or when
# what it holds cannot be read; the argument says when.
expect_no_key_held() {
  local held
  held=$(held_keys) || fail "the keys held on the display could not be read $1"
  [ -z "$held" ] || fail "the X server held $held down $1: a later press of it would be lost"
}

# Writes the sounds that the games play into the archive's sounds folder: the bang, 0.3 s
# of 880 Hz at half the full level, and the music, 0.5 s of 330 Hz, which only streaming
# over and over makes last longer.
write_sounds() {
  mkdir -p "$work/src/sounds"
  (cd "$work/src/sounds" && "$wine_run" "$build/bin/write-tone.exe" bang.wav 880 0.3 1 0.5 &&
    "$wine_run" "$build/bin/write-tone.exe" music.ogg 330 0.5 2 0.4) >/dev/null 2>&1 ||
    fail "writing the sound files failed"
}

expect_in() {
  local file=$1 text=$2
  grep -qF -- "$text" "$file" || fail "'$text' is not in $(basename "$file")"
}

# Runs the Python checks given on standard input on a PNG screenshot, with width,
# height, rgb(x, y) (a pixel's red, green and blue), near(got, want) (every channel
# within 8 steps), expect_pixels({(x, y): colour}) (each pixel near its colour) and
# expect_text(xs, ys) (some white in the area) defined; the checks exit with a message
# when the picture is wrong.
# Further arguments reach the checks as sys.argv[2:].
check_screenshot() {
  { cat <<'PY'
import re, subprocess, sys
# ImageMagick decodes the picture into its red, green and blue bytes (a decoder written
# here in Python took a quarter of a minute a picture on a busy machine, and some
# scenarios decode several).
ppm = subprocess.run(["convert", sys.argv[1], "-alpha", "off", "-depth", "8", "ppm:-"],
                     stdout=subprocess.PIPE, check=True).stdout
header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
width, height = int(header.group(1)), int(header.group(2))
pixels = ppm[header.end():]
assert len(pixels) == 3 * width * height
def rgb(x, y):
    at = 3 * (y * width + x)
    return tuple(pixels[at:at + 3])
def near(got, want):
    return max(abs(g - w) for g, w in zip(got, want)) <= 8
def expect_pixels(expected):
    for (x, y), want in expected.items():
        if not near(rgb(x, y), want):
            sys.exit("pixel %d,%d is %s, not %s" % (x, y, rgb(x, y), want))
def expect_text(xs, ys):
    if not any(min(rgb(x, y)) > 200 for x in xs for y in ys):
        sys.exit("no text")
PY
    cat; } | python3 - "$@"
}

# Runs a game on the shipped program's default renderer, Direct3D 9, or on the render
# engine named by $2, in a borderless 96 by 64 window titled $1, cleared to dark blue:
# the Lua on standard input, with renderer and font (the built-in "consolas") defined,
# sets up and defines draw(), which every frame calls between beginRender and
# endRender. The fifth frame is saved as shot.png and the program quits; checks that it
# ended well and saved it.
run_frames() {
  cp -r "$source/shaders" "$work/src/"
  {
    cat <<EOF
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
frame = Frame.create({ title = "$1", x = 0, y = 0, width = 96, height = 64, borderless = true }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 96, height = 64, renderEngine = "${2:-d3d9}" }))
local renderer = Renderer.active()
renderer.ClearColor = { 0, 0, 64, 255 }
local font = Font.create("consolas")
EOF
    cat
    cat <<'EOF'
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    renderer:beginRender()
    draw()
    renderer:endRender()
    if frames == 5 then
        renderer:saveScreenShot("shot.png")
        print("saved after " .. frames .. " frames")
        sys.exit()
    end
end)
EOF
  } >"$work/src/init.lua"
  pack
  start_program
  # The first run compiles every shader of the renderer, which takes a while.
  wait_for_output "saved after 5 frames"
  wait_for_exit "the program did not end"
  [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
  [ -f "$work/run/shot.png" ] || fail "no screenshot"
}

# Writes the Lua blocks of the guide to writing a game into files $1-1.lua, $1-2.lua, ...
# in the order they appear there.
extract_guide_blocks() {
  python3 - "$source/docs/writing-a-game.md" "$1" <<'PY' || fail "the guide has no Lua blocks"
import re, sys
blocks = re.findall(r"^```lua\n(.*?)^```\n", open(sys.argv[1]).read(), re.S | re.M)
for number, block in enumerate(blocks, 1):
    open("%s-%d.lua" % (sys.argv[2], number), "w").write(block)
sys.exit(0 if blocks else 1)
PY
}

# Writes the guide's text blocks whose first line names a file ("-- effects/burst.ps: ...")
# as those files below the folder $1.
extract_guide_files() {
  python3 - "$source/docs/writing-a-game.md" "$1" <<'PY' || fail "writing the guide's files failed"
import os, re, sys
for block in re.findall(r"^```text\n(.*?)^```\n", open(sys.argv[1]).read(), re.S | re.M):
    named = re.match(r"-- ([\w./-]+):", block)
    if named:
        path = os.path.join(sys.argv[2], named.group(1))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "w").write(block)
PY
}

# Writes deep.lua into the game: script code that calls the engine, which calls script
# code again, without end, in each way that the host and the bindings run script code,
# and through the interpreter's own library functions that run script code. runDeep(names)
# runs the cases named (all when nil) under pcall and prints for each its name and
# "stack overflow" (the interpreter's limit or the host's, whichever comes first), or
# what else it gave; it puts back what the cases replaced.
write_deep_cases() {
  cat >"$work/src/deep.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
CAM = Camera.create(1, 0.75, 0.1, 100)
local realVec, realCreate, realTostring = vec, mat.create, tostring
local getWidth, setPosition = Image.getWidth, Node.setPosition
-- A table whose every missing field calls t.call(t).
local function reentering(call)
    local t = { call = call }
    return setmetatable(t, { __index = function() return t.call(t) end })
end
local cases = {
    { "vec", function() vec = function() return CAM:getPosition() end CAM:getPosition() end },
    { "mat.create", function() mat.create = function() return CAM:getProjectionMatrix() end CAM:getProjectionMatrix() end },
    { "dofile", function() dofile("again.lua") end },
    { "print", function() tostring = function(v) print(v) return "" end print(1) end },
    { "require", function() require("required") end },
    { "getter", function()
        local image = Image.create(1, 1)
        Image.getWidth = function(self) return self.Width end
        return image.Width end },
    { "setter", function()
        local node = Scene.createSimpleScene():addNode()
        Node.setPosition = function(self, v) self.Position = v end
        node.Position = { 1, 2, 3 } end },
    { "matrix fields", function() CAM:setTransform(reentering(function(m) CAM:setTransform(m) end)) end },
    { "frame options", function() Frame.create(reentering(Frame.create)) end },
    { "dialog options", function() sys.fileDialog(reentering(sys.fileDialog)) end },
    { "frame size", function() vec = function() return FRAME:getSize() end FRAME:getSize() end },
    { "vec in coroutines", function()
        vec = function() return coroutine.wrap(function() return CAM:getPosition() end)() end
        CAM:getPosition() end },
    -- Coroutines nested without end, as deep as the executable's stack holds, through
    -- the interpreter's resume by any route (a replacement's upvalue, if there were one).
    { "coroutines", function()
        local resume = select(2, debug.getupvalue(coroutine.resume, 1)) or coroutine.resume
        local function nest() assert(resume(coroutine.create(nest))) end
        nest() end },
    { "table.sort", function()
        local function less(a, b) table.sort({ 2, 1 }, less) return a < b end
        table.sort({ 2, 1 }, less) end },
    { "string.gsub", function()
        local function replace() ("a"):gsub("a", replace) return "" end
        replace() end },
    { "string.format", function()
        local o
        o = setmetatable({}, { __tostring = function() return string.format("%s", o) end })
        string.format("%s", o) end },
    { "load", function()
        local function reader() error(select(2, load(reader)), 0) end
        error(select(2, load(reader)), 0) end },
    { "package.preload", function()
        package.preload.loop = function() package.loaded.loop = nil return require("loop") end
        require("loop") end },
}
function runDeep(names)
    for _, case in ipairs(cases) do
        if not names or names[case[1]] then
            local ok, message = pcall(case[2])
            vec, mat.create, tostring = realVec, realCreate, realTostring
            Image.getWidth, Node.setPosition = getWidth, setPosition
            message = tostring(message)
            -- The kind of overflow, exactly: the host's limit on nested native calls
            -- ("C stack overflow") or the interpreter's own ("stack overflow").
            local kind = message:match("C stack overflow$") or message:match("stack overflow$")
            print(case[1] .. ": " .. (ok and "returned" or kind or message))
        end
    end
end
EOF
  echo 'dofile("again.lua")' >"$work/src/again.lua"
  printf 'package.loaded.required = nil\nrequire("required")\n' >"$work/src/required.lua"
}

# Checks that runDeep printed for a case an overflow of either limit: the host's on
# native calls nested on the C stack, or the interpreter's own, whichever came first.
expect_overflow() {
  local name=$1
  tr -d '\r' <"$work/out.txt" | grep -qxE -- "$name: (C )?stack overflow" ||
    fail "'$name' did not end in a stack overflow: $(tr -d '\r' <"$work/out.txt" | grep -F -- "$name: ")"
}

# Packs the game, runs it to its end and checks that it exited with 0 and printed every
# line given.
run_expecting_lines() {
  local line
  pack
  start_program
  wait_for_exit "the program did not end"
  [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
  for line in "$@"; do
    expect_in "$work/out.txt" "$line"
  done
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
  device-modules)
    # A game whose modules have the names of devices, which the host takes for the
    # devices in every folder (read from the disk, AUX and COM1 wait for input for ever):
    # they come from the archive, and one that is nowhere fails, naming the device.
    mkdir -p "$work/src/lib" "$work/src/tools"
    echo "return 'aux from the archive'" >"$work/src/aux.lua"
    echo "return 'com1 from its lib folder'" >"$work/src/lib/com1.lua"
    echo "return 'tools.Nul from the archive'" >"$work/src/tools/Nul.lua"
    cat >"$work/src/init.lua" <<'EOF'
print(require("aux"))
print(require("com1"))
print(require("tools.Nul"))
print(select(2, pcall(require, "lpt2")))
sys.exit()
EOF
    run_expecting_lines "aux from the archive" "com1 from its lib folder" "tools.Nul from the archive" \
                        "not opened: file name \"./lpt2.lua\" names a device"
    ;;
  demo)
    # On OpenGL, which draws scenes everywhere; the demo's own tests check its frames.
    bash "$source/scripts/pack-game.sh" --with-shaders "$source/demo" "$work/run/vedmarsk.daf" "$key" ||
      fail "packing the demo failed"
    echo 'return { renderer = "opengl", width = 320, height = 240 }' >"$work/run/demo-settings.lua"
    start_program
    win=$(wait_for_window "zorva demo") || fail "the demo's window did not appear"
    wait_for_output "demo: run 1 started"
    # Once it draws (its title shows the frame rate), a resized window gets render
    # buffers, a viewport and a camera of its new size.
    wait_for_window "zorva demo - OpenGL - run 1 - " >/dev/null || fail "the demo's title never showed its frame rate"
    xdotool windowsize "$win" 400 330
    wait_for_output "demo: event resize 400x"
    press "$win" F5
    wait_for_output "demo: run 2 started"
    win=$(wait_for_window "zorva demo") || fail "the demo's window did not come back after the restart"
    press "$win" Escape
    wait_for_exit "the demo did not end on Escape"
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    expect_in "$work/out.txt" "demo: restarting after run 1"
    expect_in "$work/out.txt" "demo: event key f5 down"
    expect_in "$work/out.txt" "demo: quitting in run 2"
    ;;
  demo-settings)
    # Settings files that the demo refuses, each with the reason, before any window.
    bash "$source/scripts/pack-game.sh" "$source/demo" "$work/run/vedmarsk.daf" "$key" || fail "packing the demo failed"
    while IFS='|' read -r settings reason; do
      echo "$settings" >"$work/run/demo-settings.lua"
      run_and_answer "Software Failure"
      [ "$rc" = 255 ] || fail "exit code $rc for $settings, expected 255 (-1)"
      expect_in "$work/err.txt" "$reason"
      rm -f "$work/rc"
    done <<'CASES'
return { renderer = "vulkan" }|demo-settings.lua: renderer must be "d3d9" or "opengl"
return { width = "wide" }|demo-settings.lua: setting 'width' must be a number
return { colour = 1 }|demo-settings.lua: unknown setting 'colour'
return {|demo-settings.lua: demo-settings.lua:2: unexpected symbol near '<eof>'
CASES
    ;;
  input)
    # Real input from the X server: keys, buttons, motion and the wheel, as Lua sees them.
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x, y, z, w } end
local frame = Frame.create({ title = "input test", x = 0, y = 0, width = 300, height = 200, borderless = true })
local said = {}
local function once(text) if not said[text] then said[text] = true print(text) end end
sys.displayFunc(function()
    for e in function() return frame:pollEvents() end do
        if e.type == "key" then
            print(string.format("key %s %s %s", e.key, tostring(e.down), e.char or "-"))
            if e.key == "escape" and e.down then sys.exit() end
        elseif e.type == "mouse_button" then
            print(string.format("button %d %s %d,%d", e.button, tostring(e.down), e.x, e.y))
        elseif e.type == "mouse_wheel" then
            print(string.format("wheel %g", e.delta))
        elseif e.type == "mouse_motion" and e.x == 50 and e.y == 60 then
            once("motion 50,60")
        end
    end
    if sys.keyPressed("Q") then print("pressed Q") end
    if sys.keyDown("Q") then once("down Q") end
    -- A name that is not a key's stands for its first letter: "Left" is the L key.
    if sys.keyDown("left") then once("down left") end
    if sys.keyDown("Left") then once("down Left") end
    if sys.mousePressed(0) then print("pressed left") end
end)
print("ready")
EOF
    # The keys go through the X server to the window with the focus. A key that the
    # server holds down already would reach the program as its release alone.
    expect_no_key_held "before the first key (left down by an earlier test)"
    pack
    start_program
    win=$(wait_for_window "input test") || fail "the window did not appear"
    wait_for_output "ready"
    focus_window "$win"
    xdotool mousemove --window "$win" 50 60
    wait_for_output "motion 50,60"
    xdotool click 1
    wait_for_output "button 0 false 50,60"
    xdotool click 3 click 4 click 5
    wait_for_output "wheel -1"
    xdotool keydown q
    wait_for_output "down Q"
    xdotool keyup q
    xdotool keydown Left
    wait_for_output "down left"
    xdotool keyup Left
    ! grep -q "down Left" "$work/out.txt" || fail "the left arrow key is held as \"Left\""
    xdotool keydown l
    wait_for_output "down Left"
    xdotool keyup l
    xdotool key space
    wait_for_output "key space false"
    keyboard=$(keyboard_state)
    press "$win" Escape
    wait_for_exit "the program did not end on Escape"
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    for line in "button 0 true 50,60" "pressed left" "button 2 true 50,60" "button 2 false 50,60" \
                "wheel 1" "key Q true q" "pressed Q" "key Q false q" "key left true -" "key L true l" \
                "key space true  " "key escape true"; do
      grep -qF -- "$line" "$work/out.txt" ||
        fail "'$line' is not in out.txt (before Escape, $keyboard; the program's window is $win)"
    done
    ;;
  frame-loop)
    # The frame loop without a window: display function, clock, cap, restart with
    # arguments and exit.
    cat >"$work/src/init.lua" <<'EOF'
local args = sys.args()
local run = tonumber(args.run or "1")
sys.setMaxFrameRate(50)
local frames, first, sum, startTime = 0, nil, 0, sys.time()
print(string.format("run %d start time %.3f", run, startTime))
print(string.format("run %d random %.17g", run, math.random()))
sys.displayFunc(function()
    frames = frames + 1
    local dt = sys.deltaTime()
    if frames == 1 then first = dt else sum = sum + dt end
    if dt <= 0 or dt > 0.1 then print("bad delta " .. dt) end
    if frames == 30 then
        print(string.format("run %d first delta %.17g", run, first))
        print(string.format("run %d mean delta ok %s", run, tostring(sum / 29 >= 0.015)))
        print(string.format("run %d time advanced %s", run, tostring(sys.time() > startTime)))
        if run == 1 then
            sys.restart({ run = "2", extra = 5 })
        else
            print("extra " .. args.extra)
            sys.exit()
        end
    end
end)
EOF
    run_expecting_lines "run 1 first delta 0.01666666753590107" "run 1 mean delta ok true" "run 1 time advanced true" \
      "run 2 first delta 0.01666666753590107" "run 2 mean delta ok true" "extra 5"
    if grep -q "bad delta" "$work/out.txt"; then fail "a delta was out of range"; fi
    # Each run's clock starts again near 0.
    grep -qE "run 2 start time 0\.0" "$work/out.txt" || fail "the second run's clock did not start again"
    # math.random runs on across a restart, and gives the same numbers at every start of
    # the program.
    randoms=$(grep "^run [12] random " "$work/out.txt" | tr -d '\r')
    [ "$(echo "$randoms" | sed 's/^run . //' | sort -u | wc -l)" = 2 ] ||
      fail "math.random did not run on across the restart: $randoms"
    rm -f "$work/rc"
    start_program
    wait_for_exit "the program did not end when started again"
    [ "$(grep "^run [12] random " "$work/out.txt" | tr -d '\r')" = "$randoms" ] ||
      fail "math.random gave other numbers at the second start"
    ;;
  engine-classes)
    # The engine classes in the shipped program, whose Direct3D 9 renderer finds no
    # shader files in this archive: scenes, nodes, cameras and meshes work without one,
    # and asking for the engine says why it cannot be made.
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
print("active: " .. select(2, pcall(Renderer.active)))
frame = Frame.create({ title = "engine classes", width = 200, height = 100 }) -- global: a collected main frame ends the run
local systems, message = EngineSystems.create({ width = 64, height = 48 })
print("engine: " .. tostring(systems) .. ", " .. message)
print("active after: " .. select(2, pcall(Renderer.active)))
local scene = Scene.createSimpleScene()
local parent = scene:addNode()
parent:setName("parent")
parent.Position = { 1, 2, 3 }
local camera = Camera.create(math.pi / 2, 1, 1, 101)
camera:addTo(parent)
camera:setPosition(0, 0, 1)
print("camera world " .. table.concat(camera:getWorldPosition(), " ", 1, 3))
print("children " .. #parent:getChildren() .. " " .. tostring(rawequal(parent:getChildren()[1], camera)))
local box = Mesh.createBox(2, 4, 6)
print("box " .. box:getNumVertices() .. " vertices, half height " .. box:getBoundingBox().hsize[2])
scene:createLight("point", { 1, 1, 1 }, { 0, 5, 0 }, 10):setName("lamp")
print("query " .. scene:query("sphere", { pos = { 0, 4, 0 }, radius = 2 })[1]:getName())
print("mesh node: " .. select(2, pcall(scene.createMesh, scene, box)))
-- Without vec, the first method that returns a vector fails, naming neither.
local saved = vec
vec = nil
print("without vec: " .. select(2, pcall(parent.getPosition, parent)))
vec = saved
scene:removeNode(parent, true)
print("after removal: camera " .. tostring(camera:isDisposed()) .. ", parent " .. tostring(parent:isDisposed()))
sys.exit()
EOF
    run_expecting_lines "active: engine not initialized" "engine: nil, File not found: shaders/d3d9/" \
      "active after: engine not initialized" "camera world 1 2 4" "children 1 true" \
      "box 24 vertices, half height 2" "query lamp" "mesh node: engine not initialized" \
      "without vec: attempt to call a nil value" "after removal: camera false, parent true"
    ;;
  engine-frames)
    # Frames drawn through the engine classes by the test build's recording renderer,
    # which says what each frame drew; a restart makes a new engine in the next run.
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
local run = tonumber(sys.args().run or "1")
frame = Frame.create({ title = "engine frames", width = 200, height = 100 }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 96, height = 64 }))
local size = frame:getSize()
print(string.format("run %d window %dx%d", run, size[1], size[2]))
local renderer = Renderer.active()
local info = renderer:getRendererInfo()
print("renderer " .. info.vendor .. " " .. info.renderer)
print("second engine: " .. select(2, pcall(EngineSystems.create)))
renderer.ClearColor = { 10, 20, 30, 255 }
local scene = Scene.createQuadTreeScene(256, 4)
local camera = Camera.create(math.pi / 2, 1, 1, 100)
local controls = CameraControls.create(camera)
local ahead = scene:createMesh(Mesh.createBox())
ahead:setName("ahead")
ahead:setPosition(0, 0, 10)
local behind = scene:createMesh(Mesh.createBox())
behind:setName("behind")
behind:setPosition(0, 0, -10)
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    if frames == 3 then behind:setPosition(5, 0, 20) end
    controls:update(sys.deltaTime())
    renderer:beginRender()
    renderer:renderScene(scene, camera)
    renderer:endRender()
    if frames == 4 then
        if run == 1 then sys.restart({ run = "2" }) else sys.exit() end
    end
end)
EOF
    run_expecting_lines "renderer init 96x64" "run 1 window 96x64" "run 2 window 96x64" "renderer tests recording" \
      "second engine: already created" "frame drew ahead"
    tr -d '\r' <"$work/out.txt" | grep -qE "^frame drew (ahead behind|behind ahead)$" || fail "no frame drew both nodes"
    [ "$(grep -c '^frame drew' "$work/out.txt")" = 8 ] || fail "not four frames in each of the two runs"
    [ "$(grep -c '^renderer destroyed' "$work/out.txt")" = 2 ] || fail "the engine was not destroyed at each run's end"
    ;;
  engine-drawing)
    # Entities, materials, fonts, render buffers, the asset pipeline, debug and
    # immediate-mode drawing and full-screen calls through the engine classes, in the
    # test build whose recording renderer says what each frame was given.
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
local identity = mat.create(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1), vec(0, 0, 0))
frame = Frame.create({ title = "engine drawing", width = 200, height = 100 }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 96, height = 64 }))
local renderer = Renderer.active()
local scene = Scene.createSimpleScene()
local camera = Camera.create(math.pi / 2, 1, 1, 100)
local crate = scene:addNode()
crate:setName("crate")
crate:setPosition(0, 0, 10)
local entity = MeshEntity.create(Mesh.createBox())
crate:setRenderEntity(entity)
entity.EmissiveColor = { 1, 0.5, 0 }
print("entity " .. entity:getEntityType() .. " " .. tostring(rawequal(entity:getNode(), crate)) ..
      " emissive " .. table.concat(entity.EmissiveColor, " ", 1, 3))
local light = LightEntity.create("point")
light.LightRange = 3
local lamp = scene:addNode()
lamp:setName("lamp")
lamp:setPosition(0, 0, 5)
lamp:setRenderEntity(light)
print("light reach " .. light:getWorldBounds().hsize[1])
print("sun: " .. select(2, pcall(LightEntity.getWorldBounds, LightEntity.create("directional"))))
local stone = Material.create("stone")
stone.BlendMode = "Additive"
stone:setParam("tint", { 1, 0, 0 }, 3)
print("material " .. stone.Name .. " " .. stone:getBlendMode() .. " " .. stone.Glossiness)
local font = Font.create("consolas")
print("font " .. font:getLineHeight() .. " " .. font:getTextWidth("abc"))
local target = RenderBuffer.create(32, 32)
local temporary = RenderBuffer.getTemporary(16, 16)
print("buffers " .. target:getWidth() .. " " .. temporary:getHeight())
print("native " .. AssetProcessor.find("Model", "models/hut.obj"):getNativeFile("models/hut.obj"))
print("drawing: " .. select(2, pcall(ImmediateMode.fillRect, 0, 0, 1, 1)))
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    renderer:beginRender()
    renderer:renderScene(scene, camera)
    DebugDraw.drawCapsule(0.5, 2, identity)
    ImmediateMode.beginDraw()
    ImmediateMode.fillRect(1, 2, 3, 4)
    ImmediateMode.drawRect(0, 0, 10, 10, { 255, 0, 0, 255 })
    ImmediateMode.drawText("hi", 5, 5, font)
    ImmediateMode.endDraw()
    Graphics.setRenderTarget(target)
    Graphics.clear()
    Graphics.blit(target, nil, stone)
    renderer:endRender()
    if frames == 2 then
        RenderBuffer.release(temporary)
        print("released: " .. select(2, pcall(temporary.getWidth, temporary)))
        sys.exit()
    end
end)
EOF
    run_expecting_lines "entity MeshEntity true emissive 1 0.5 0" "light reach 3" "sun: unbounded entity" \
      "material stone Additive 20" "font 13 21" "buffers 32 16" "native models/hut.model" \
      "drawing: ImmediateMode.beginDraw() not called" "frame drew crate lamp" \
      "immediate quads 4 lines 8 quads 8" "debug lines 136" \
      "graphics setRenderTarget clear blit" "released: bad argument #1 to '?' (object disposed)"
    [ "$(grep -c '^immediate quads 4 lines 8 quads 8' "$work/out.txt")" = 2 ] || fail "not two frames of drawing"
    ;;
  d3d9-drawing)
    # The shipped program makes its default renderer, Direct3D 9, on the script's frame
    # and draws immediate-mode overlays into it; the screenshot shows what was drawn.
    run_frames "d3d9 drawing" <<'EOF'
local info = renderer:getRendererInfo()
print("renderer info '" .. info.vendor .. "' '" .. info.renderer .. "'")
local function draw()
    ImmediateMode.beginDraw()
    ImmediateMode.fillRect(8, 8, 32, 16, { 255, 0, 0, 255 })
    ImmediateMode.fillRoundedRectAntialiased(48, 8, 40, 24, 6, { 0, 255, 0, 255 })
    ImmediateMode.drawText("ok", 8, 40, font, { 255, 255, 255, 255 })
    ImmediateMode.endDraw()
end
EOF
    expect_in "$work/out.txt" "renderer info '' ''"
    # Pixels of the screenshot: the filled rectangle, the inside and the cut corner of
    # the rounded one, the clear colour, and some white of the text.
    check_screenshot "$work/run/shot.png" <<'PY' || fail "the screenshot does not show the drawing"
expect_pixels({(20, 15): (255, 0, 0), (68, 20): (0, 255, 0), (48, 8): (0, 0, 64), (90, 60): (0, 0, 64)})
expect_text(range(8, 30), range(40, 56))
PY
    ;;
  d3d9-scene)
    # The shipped program draws a scene on its default renderer, Direct3D 9: a box made
    # by the mesh builder, lit by an orange directional light through the deferred
    # pipeline, with an immediate-mode overlay drawn on top of it.
    run_frames "d3d9 scene" <<'EOF'
local scene = Scene.createSimpleScene()
-- Its face toward the camera covers the middle of the frame, about x 30 to 66, y 14 to 50.
scene:createMesh(Mesh.createBox(2, 2, 2)):setPosition(0, 0, 6)
-- From the upper left, in front: it reaches the face the camera sees.
scene:createLight("directional", { 1, 0.5, 0.1 }, { 1, -0.5, 1 })
local camera = Camera.create(1.0, 64 / 96, 0.5, 50)
local function draw()
    renderer:renderScene(scene, camera)
    ImmediateMode.beginDraw()
    ImmediateMode.fillRect(8, 8, 32, 16, { 255, 0, 0, 255 })
    ImmediateMode.drawText("ok", 4, 49, font, { 255, 255, 255, 255 })
    ImmediateMode.endDraw()
end
EOF
    # The box is lit where it stands: orange, red above green above blue, unlike the
    # clear colour around it (pure blue; how bright the scene's passes make it is theirs);
    # the rectangle covers the box's corner, and the text is white.
    check_screenshot "$work/run/shot.png" <<'PY' || fail "the screenshot does not show the lit box under the overlay"
for x, y in [(48, 32), (40, 40), (58, 24)]:
    r, g, b = rgb(x, y)
    if not (r >= 96 and r > g + 24 and g > b):
        sys.exit("the box at %d,%d is %s, not lit orange" % (x, y, (r, g, b)))
for x, y in [(88, 6), (88, 58), (24, 32), (72, 32)]:
    r, g, b = rgb(x, y)
    if not (r <= 8 and g <= 8 and b >= 48):
        sys.exit("pixel %d,%d is %s, not the blue clear colour" % (x, y, (r, g, b)))
for x, y in [(35, 20), (12, 12)]:
    if not near(rgb(x, y), (255, 0, 0)):
        sys.exit("pixel %d,%d is %s, not the red rectangle" % (x, y, rgb(x, y)))
expect_text(range(4, 24), range(49, 62))
PY
    ;;
  kept-textures-d3d9 | kept-textures-opengl)
    # Textures whose handles go before their batch is drawn are drawn all the same, on
    # both renderers: an image whose handle nobody keeps (drawn by the next batch), a
    # disposed image (drawn by a change of blend mode), a disposed font and a disposed
    # render buffer (drawn by endDraw).
    run_frames "kept textures" "${scenario#kept-textures-}" <<'EOF'
local function solid(colour)
    local image = Image.create(8, 8)
    for y = 0, 7 do
        for x = 0, 7 do image:setPixel(x, y, colour) end
    end
    return image
end
local red, green = solid({ 255, 0, 0, 255 }), solid({ 0, 255, 0, 255 })
local blue = RenderableTexture.create(solid({ 0, 0, 255, 255 }))
local function draw()
    local buffer = RenderBuffer.create(8, 8)
    Graphics.blit(blue, buffer)
    Graphics.setRenderTarget(nil)
    ImmediateMode.beginDraw()
    ImmediateMode.drawImage(RenderableTexture.create(red), 8, 8)
    collectgarbage()
    local image = RenderableTexture.create(green)
    ImmediateMode.drawImage(image, 24, 8)
    image:dispose()
    ImmediateMode.setBlendMode("Translucent")
    local text = Font.create("fixedsys")
    ImmediateMode.drawText("ok", 8, 32, text, { 255, 255, 255, 255 })
    text:dispose()
    ImmediateMode.drawImage(buffer, 40, 8)
    buffer:dispose()
    collectgarbage()
    ImmediateMode.endDraw()
end
EOF
    check_screenshot "$work/run/shot.png" <<'PY' || fail "the screenshot does not show every texture"
expect_pixels({(12, 12): (255, 0, 0), (28, 12): (0, 255, 0), (44, 12): (0, 0, 255), (80, 50): (0, 0, 64)})
expect_text(range(8, 24), range(32, 47))
PY
    ;;
  deep-hierarchy)
    # A chain of 100000 nodes built by a script on each renderer, Direct3D 9 and then,
    # after a restart, OpenGL: the bottom's world position and a turn toward a point,
    # a frame of a lit box seen by a camera at the bottom, the removal of the chain from
    # its top and the disposal of a scene that holds one. Every link is one unit along
    # its parent's x axis and the one halfway down turns a quarter about y. The program
    # gives the scripts a stack of 2 MB: a walk down the chain that took even 32 bytes a
    # level would need 3 MB of it (the shipped program's 64 MB would hold a recursion
    # of 160 bytes a level through 400,000 levels). A walk that overflows the stack
    # ends the process, or leaves it hanging, without its lines.
    cp -r "$source/shaders" "$work/src/"
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
local renderEngine = sys.args().renderer or "d3d9"
frame = Frame.create({ title = "deep hierarchy", x = 0, y = 0, width = 96, height = 64, borderless = true }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 96, height = 64, renderEngine = renderEngine }))
local renderer = Renderer.active()
renderer.ClearColor = { 0, 0, 64, 255 }
local function r(x) return math.floor(x * 10 + 0.5) / 10 + 0 end
local function fmt(v) return string.format("%.1f %.1f %.1f", r(v[1]), r(v[2]), r(v[3])) end
local function say(text) print(renderEngine .. ": " .. text) end
-- Returns the top and the bottom of a new chain of the scene.
local function chain(scene)
    local top = scene:addNode()
    local bottom = top
    for i = 1, 99999 do
        local node = scene:addNode()
        node:setPosition(1, 0, 0)
        if i == 50000 then node:setRotation({ x = { 0, 0, -1 }, y = { 0, 1, 0 }, z = { 1, 0, 0 } }) end
        node:addTo(bottom)
        bottom = node
    end
    return top, bottom
end
local scene = Scene.createSimpleScene()
local top, bottom = chain(scene)
say("bottom at " .. fmt(bottom:getWorldPosition()))
bottom:lookAt(50000, 0, -50005)
say("bottom looks along " .. fmt(bottom:getWorldRotation().z))
-- What the camera sees is the scene of the d3d9-scene case: a box ahead, lit from the
-- upper left in front by an orange light that turns with the camera.
local camera = Camera.create(1.0, 64 / 96, 0.5, 50)
camera:addTo(bottom)
local box = scene:createMesh(Mesh.createBox(2, 2, 2))
box:addTo(camera)
box:setPosition(0, 0, 6)
scene:createLight("directional", { 1, 0.5, 0.1 }, { 1, -0.5, 1 }):addTo(camera)
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    renderer:beginRender()
    renderer:renderScene(scene, camera)
    renderer:endRender()
    if frames < 5 then return end
    renderer:saveScreenShot("shot-" .. renderEngine .. ".png")
    scene:removeNode(top, true)
    say("removed: bottom " .. tostring(bottom:isDisposed()) .. ", box " .. tostring(box:isDisposed()) ..
        ", camera " .. tostring(camera:isDisposed()) .. ", camera's parent " .. tostring(camera:getParent()) ..
        ", nodes left " .. #scene:query("all"))
    local other = Scene.createSimpleScene()
    camera:addTo(select(2, chain(other)))
    other:dispose()
    say("disposed: camera's parent " .. tostring(camera:getParent()) .. ", at " .. fmt(camera:getWorldPosition()))
    if renderEngine == "d3d9" then sys.restart({ renderer = "opengl" }) else sys.exit() end
end)
EOF
    run_expecting_lines "d3d9: bottom at 50000.0 0.0 -49999.0" "opengl: bottom at 50000.0 0.0 -49999.0" \
      "d3d9: bottom looks along 0.0 0.0 -1.0" "opengl: bottom looks along 0.0 0.0 -1.0" \
      "d3d9: removed: bottom true, box true, camera false, camera's parent nil, nodes left 0" \
      "opengl: removed: bottom true, box true, camera false, camera's parent nil, nodes left 0" \
      "d3d9: disposed: camera's parent nil, at 0.0 0.0 0.0" "opengl: disposed: camera's parent nil, at 0.0 0.0 0.0"
    # Each frame shows the box lit orange in the middle and no red or green around it
    # (the blue clear colour on Direct3D 9; OpenGL's deferred pipeline leaves black).
    for shot in shot-d3d9.png shot-opengl.png; do
      [ -f "$work/run/$shot" ] || fail "no $shot"
      check_screenshot "$work/run/$shot" <<'PY' || fail "$shot does not show the lit box"
for x, y in [(48, 32), (40, 40), (58, 24)]:
    r, g, b = rgb(x, y)
    if not (r >= 96 and r > g + 24 and g > b):
        sys.exit("the box at %d,%d is %s, not lit orange" % (x, y, (r, g, b)))
for x, y in [(88, 6), (88, 58), (8, 32), (24, 32), (72, 32)]:
    r, g, b = rgb(x, y)
    if not (r <= 8 and g <= 8):
        sys.exit("pixel %d,%d is %s, not the background" % (x, y, (r, g, b)))
PY
    done
    ;;
  thread-stacks)
    # A game clearing frames on Direct3D 9, with music streamed and a sample played
    # through XAudio2, so that the threads of the system, the drivers and the engine run:
    # only the thread that runs the scripts has the deep stack, on a fiber of its own;
    # every other thread has at most the small reserve of the executable's header, the
    # default of every thread started without a size.
    cp -r "$source/shaders" "$work/src/"
    write_sounds
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
frame = Frame.create({ title = "thread stacks", x = 0, y = 0, width = 96, height = 64, borderless = true }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 96, height = 64, audioEngine = "xaudio2" }))
local renderer, audio = Renderer.active(), AudioEngine.active()
local world, listener = AudioWorld.create(), AudioListener.create()
local music, effects = SoundSource.create(world), SoundSource.create(world)
music:playStream("sounds/music.ogg")
effects:play(Sample.load("sounds/bang.wav"), false)
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    renderer:beginRender()
    renderer:endRender()
    audio:beginFrame()
    audio:render(world, listener)
    audio:endFrame()
    if frames == 10 then
        print("playing")
    elseif frames > 10 and io.open("probed") then
        sys.exit()
    end
end)
EOF
    pack
    start_program
    wait_for_output "playing"
    "$wine_run" "$build/bin/thread-stacks.exe" zorva.exe >"$work/stacks.txt" 2>&1 </dev/null ||
      fail "the threads could not be read: $(cat "$work/stacks.txt")"
    touch "$work/run/probed"
    wait_for_exit "the program did not end"
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    python3 - "$work/stacks.txt" <<'PY' || fail "the stacks are not as they should be"
import re, sys
text = open(sys.argv[1]).read()
def wrong(why):
    sys.exit("%s:\n%s" % (why, text))
header = re.search(r"header reserve (\d+) KB", text)
threads = [(int(kb), bool(fiber)) for kb, fiber in re.findall(r"^thread \S+: reserve (\d+) KB(, on a fiber)?$", text, re.M)]
if not header or int(header.group(1)) != 1024:
    wrong("the header does not reserve 1024 KB")
if len(threads) < 4:
    wrong("fewer threads than the scripts', Direct3D 9's and the sound's")
if [kb for kb, fiber in threads if fiber] != [65536]:
    wrong("not one thread on a fiber with 65536 KB")
if any(kb > 1024 for kb, fiber in threads if not fiber):
    wrong("a thread other than the scripts' reserves more than 1024 KB")
PY
    ;;
  engine-motion)
    # Particles, animation, physics and sound through the engine classes, and the core
    # runtime's files, streams, images, dates, watcher, profiler and random numbers, in
    # one run of the test build (which has a renderer, so the engine can be made).
    python3 - "$work/src/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(22050)
    out.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.125))) for i in range(2205)))
PY
    cat >"$work/src/init.lua" <<'EOF'
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
frame = Frame.create({ title = "engine motion", width = 200, height = 100 }) -- global: a collected main frame ends the run
assert(EngineSystems.create({ width = 64, height = 48, audioEngine = "xaudio2" }))
local scene = Scene.createSimpleScene()

local emitter = ParticleEmitter.create()
emitter:setEmissionTime(1)
emitter:setLifetime({ 0.5, 2 })
emitter:setBlendMode("Additive")
local system = ParticleSystem.create()
system:addParticleEmitter(emitter)
local sparks = ParticleEntity.create(system)
print("unattached: " .. select(2, pcall(sparks.update, sparks, 0.1)))
scene:addNode():setRenderEntity(sparks)
sparks:start()
sparks:update(0.5)
print("sparks alive " .. tostring(sparks:isAlive()) .. " " .. emitter.BlendMode)

local arm = scene:addNode()
arm:setName("arm")
local controller = AnimationController.create(arm)
print("states " .. controller:getAnimationStateCount() .. " events " .. tostring(controller:getEvents()))
print("play: " .. select(2, pcall(controller.play, controller, "wave")))

local world = DynamicsWorld.create()
local body = RigidBody.create(world, CollisionShape.createBox({ 1, 1, 1 }), "dynamic", 2, 0)
print("body at " .. table.concat(body:getPosition(), " ") .. " hit " ..
      tostring(world:raycastAnyShape({ pos = { 0, 0, 0 }, dir = { 0, 0, 1 } }, 10)))
print("massless: " .. select(2, pcall(RigidBody.create, world, CollisionShape.createSphere(1), "dynamic", 0, 0)))

local audio = AudioEngine.active()
local sounds = AudioWorld.create()
local listener = AudioListener.create()
local tone = Sample.load("tone.wav")
print("sample cached " .. tostring(rawequal(Sample.getSampleByFilename("tone.wav"), tone)))
local source = SoundSource.create(sounds)
source.Volume = 0.5
source:play(tone, false)
audio:beginFrame()
audio:render(sounds, listener)
audio:endFrame()
print("source volume " .. source.Volume)

local out = ByteArrayOutputStream.create()
out:writeInt(4294967295)
out:writeShort(513)
out:writeBool(true)
local input = ByteArrayInputStream.create(out:getData())
print("stream " .. input:readInt() .. " " .. input:readShort() .. " " .. tostring(input:readBool()) ..
      " left " .. input:availableBytes())
print("overread: " .. select(2, pcall(input.readBytes, input, 1)))
local image = Image.create(2, 1)
image:setPixel(1, 0, { 255, 0, 0, 255 })
print("image " .. image.Width .. "x" .. image.Height .. " " .. #image:getImageData())
print("files " .. tostring(FileSystem.fileExists("init.lua")) .. " " ..
      table.concat({ FileSystem.splitPath("a/b/c.tar.gz") }, ","))
print("epoch " .. FileDate.toUnixTime(FileDate.createFromUnixTime(0)))
local r = math.random(3, 1)
print("random in range " .. tostring(r >= 1 and r <= 3))
Profiler.beginFrame()
Profiler.beginBlock("block " .. r)
Profiler.endBlock()
Profiler.endFrame()
local watcher = DirectoryWatcher.create(FileSystem.getCurrentDirectory())
print("changed " .. tostring(watcher:getChangedFile() == nil))
sys.exit()
EOF
    run_expecting_lines "unattached: particle system is not attached to a node" "sparks alive true Additive" \
      "states 0 events nil" "play: invalid animation state wave" "body at 0 0 0 0 hit false" \
      "massless: bad argument #4 to '?' (invalid mass)" "sample cached true" "source volume 0.5" \
      "stream 4294967295 513 true left 0" \
      "overread: Count 1 (items of 1 bytes) exceeds the 0 bytes left in <memory>" "image 2x1 8" \
      "files true a/b,c.tar,gz" "epoch 0" "random in range true" "changed true"
    ;;
  deep-reentry)
    # Script code that calls the engine, which calls script code again, without end:
    # each case ends in an error that pcall catches, and the script goes on; uncaught,
    # the error takes the fatal path.
    write_deep_cases
    cat >"$work/src/init.lua" <<'EOF'
dofile("deep.lua")
FRAME = Frame.create({ title = "deep re-entry", width = 64, height = 48 })
runDeep()
print("went on: camera at " .. table.concat(CAM:getPosition(), " ", 1, 3))
sys.exit()
EOF
    run_expecting_lines "went on: camera at 0 0 0"
    for name in vec mat.create print require getter setter "matrix fields" "frame options" \
                "dialog options" "frame size" "vec in coroutines" coroutines table.sort string.gsub string.format load \
                package.preload; do
      expect_overflow "$name"
    done
    # dofile runs its file from script code, where only the interpreter's limit holds.
    tr -d '\r' <"$work/out.txt" | grep -qx "dofile: stack overflow" ||
      fail "dofile did not end in the interpreter's stack overflow: $(grep -F "dofile: " "$work/out.txt")"
    cat >"$work/src/init.lua" <<'EOF'
dofile("deep.lua")
vec = function() return CAM:getPosition() end
CAM:getPosition()
EOF
    pack
    log="$home/My Company/My Application/error.log"
    rm -f "$log" "$work/rc"
    run_and_answer "Software Failure"
    [ "$rc" = 255 ] || fail "exit code $rc, expected 255 (-1)"
    [ -f "$log" ] || fail "no error log at $log"
    expect_in "$log" "stack overflow"
    expect_in "$log" "stack traceback:"
    ;;
  deep-reentry-renderers)
    # The same in frames drawn by each renderer, whose processes ended differently when
    # the stack ran out (Direct3D 9 hung, OpenGL exited with code 1, neither with a word).
    write_deep_cases
    cp -r "$source/shaders" "$work/src/"
    for renderer in d3d9 opengl; do
      cat >"$work/src/init.lua" <<EOF
dofile("deep.lua")
FRAME = Frame.create({ title = "deep re-entry", x = 0, y = 0, width = 96, height = 64, borderless = true })
assert(EngineSystems.create({ width = 96, height = 64, renderEngine = "$renderer" }))
local renderer = Renderer.active()
local scene = Scene.createSimpleScene()
scene:createMesh(Mesh.createBox(2, 2, 2)):setPosition(0, 0, 6)
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    renderer:beginRender()
    renderer:renderScene(scene, CAM)
    renderer:endRender()
    if frames == 3 then
        runDeep({ vec = true, dofile = true, print = true })
        print("went on after frame " .. frames)
    elseif frames == 5 then
        vec = function() return CAM:getPosition() end
        CAM:getPosition()
    end
end)
EOF
      pack
      log="$home/My Company/My Application/error.log"
      rm -f "$log" "$work/rc"
      run_and_answer "Software Failure"
      [ "$rc" = 255 ] || fail "exit code $rc on $renderer, expected 255 (-1)"
      expect_overflow vec
      expect_overflow print
      for line in "dofile: stack overflow" "went on after frame 3"; do
        expect_in "$work/out.txt" "$line"
      done
      [ -f "$log" ] || fail "no error log on $renderer"
      expect_in "$log" "stack overflow"
    done
    ;;
  capture-game)
    # ./run.sh FOLDER without a display: the game's window is found by the game's
    # process, whatever its title, captured and sent Escape; for a game that shows no
    # window the message says what was looked for.
    capture() {
      bash "$source/scripts/capture-game.sh" "$build" "$work/run" >"$work/out.txt" 2>"$work/err.txt"
    }
    # What the window shows a few seconds after it appears depends on how soon the game
    # draws; its size tells it from the whole screen.
    cat >"$work/src/init.lua" <<'EOF'
frame = Frame.create({ title = "My Arena", x = 0, y = 0, width = 96, height = 64, borderless = true })
sys.displayFunc(function()
    for event in function() return frame:pollEvents() end do
        if event.type == "key" and event.down and event.key == "escape" then
            print("escape pressed")
            sys.exit()
        end
    end
end)
EOF
    pack
    capture || fail "the capture of the game titled 'My Arena' failed"
    expect_in "$work/err.txt" "the game's window: 'My Arena'"
    expect_in "$work/out.txt" "escape pressed"
    expect_in "$work/err.txt" "the game ended with code 0"
    check_screenshot "$work/run/screenshot.png" <<'PY' || fail "the screenshot is not of the game's window"
if (width, height) != (96, 64):
    sys.exit("the screenshot is %d by %d" % (width, height))
PY
    cat >"$work/src/init.lua" <<'EOF'
print("no window here")
sys.exit()
EOF
    pack
    ! capture || fail "the capture of a game without a window succeeded"
    expect_in "$work/out.txt" "no window here"
    expect_in "$work/err.txt" "the game showed no window: no window of its process became visible on $DISPLAY"
    expect_in "$work/err.txt" "it ended with code 0"
    [ ! -f "$work/run/screenshot.png" ] || fail "a screenshot of a game without a window"
    ;;
  guide-game)
    # The guide's minimal game, which is docs/minimal-game/init.lua, packed with the
    # engine's shaders as the guide says and run as it stands on Direct3D 9: its window
    # shows the box lit by the warm lamp and the line of text on the clear colour.
    extract_guide_blocks "$work/block"
    cmp -s "$work/block-1.lua" "$source/docs/minimal-game/init.lua" ||
      fail "the guide's first Lua block differs from docs/minimal-game/init.lua"
    bash "$source/scripts/pack-game.sh" --with-shaders "$source/docs/minimal-game" "$work/run/vedmarsk.daf" "$key" ||
      fail "packing the minimal game failed"
    start_program
    win=$(wait_for_window "zorva minimal game") || fail "the game's window did not appear"
    # The background is the clear colour (40, 60, 90) as the scene passes make it: the
    # same everywhere around the box, blue above green above red. The box's top, in the
    # middle column whatever its turn, is lit warm; the text is white.
    cat >"$work/checks.py" <<'PY'
assert (width, height) == (640, 480), (width, height)
background = [rgb(x, y) for x, y in [(620, 460), (20, 460), (620, 20), (20, 240), (620, 240)]]
for colour in background:
    r, g, b = colour
    if not (near(colour, background[0]) and b > g > r and b >= 48):
        sys.exit("the background is %s, not the clear colour everywhere" % background)
if near(rgb(320, 240), background[0]):
    sys.exit("the middle of the window is the background: no box")
if not any(rgb(320, y)[0] >= 96 and rgb(320, y)[0] > rgb(320, y)[2] + 24 for y in range(100, 300)):
    sys.exit("no warm lit box in the middle column")
expect_text(range(8, 110), range(8, 24))
PY
    # The window stays black until the first frame, which comes once every shader has
    # compiled; a capture taken while the window changes may show part of a frame, so
    # up to five captures of a frame are taken before the last one's verdict counts.
    verdicts=0
    while ((SECONDS < deadline && verdicts < 5)); do
      if import -window "$win" "PNG24:$work/shot.png" 2>/dev/null &&
         [ "$(convert "$work/shot.png" -format '%[pixel:p{620,460}]' info: 2>/dev/null)" != "srgb(0,0,0)" ]; then
        check_screenshot "$work/shot.png" <"$work/checks.py" 2>/dev/null && break
        verdicts=$((verdicts + 1))
      fi
      [ -f "$work/rc" ] && fail "the game ended before it drew a frame"
      box=$(xdotool search --name "^Software Failure\$" 2>/dev/null | head -n 1)
      if [ -n "$box" ]; then
        press "$box" Return
        wait_for_exit "the game did not end after its error"
        fail "the game stopped with an error"
      fi
      sleep 0.2
    done
    [ -f "$work/shot.png" ] || fail "no capture of the game's window could be taken"
    check_screenshot "$work/shot.png" <"$work/checks.py" || fail "the game's window does not show the lit box"
    press "$win" Escape
    wait_for_exit "the game did not end on Escape"
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    ;;
  guide-snippets)
    # The guide's other Lua blocks, each in its turn inside a game that made its engine
    # as the guide's minimal game does, with XAudio2 for sound, and gave each block the
    # main Frame, the renderer, a fresh scene and a camera. A block that ends with a
    # display function of its own has it called every frame of its turn, after a full
    # collection of garbage each time (so that a block loses at once what it forgot to
    # keep, as a game does a little later): after 6 frames its frame is saved as
    # NAME-before.png and Space is held down for 1.2 s, long enough for its key press
    # to repeat as a held key's does; 6 frames and a second after the press its frame
    # is saved as NAME-after.png and the next block follows. (The screenshot copies the
    # screen, which shows a frame a little after it was drawn, hence the frames before
    # each.)
    # The block that makes the engine from the player's settings runs last, in a
    # restarted run, with a settings.lua that chooses OpenGL. The guide's text blocks
    # that name a file in their first line are those files of the game; the test brings
    # the other files that the blocks load, and captures what the sound device plays.
    extract_guide_blocks "$work/src/block"
    rm "$work/src/block-1.lua"
    settings_block=$(cd "$work/src" && grep -lF -- "renderEngine = settings.renderer" block-*.lua | head -n 1)
    [ -n "$settings_block" ] || fail "no block of the guide makes the engine from the player's settings"
    blocks=$(cd "$work/src" && ls block-*.lua | grep -vxF "$settings_block" | sort -t- -k2 -n | tr '\n' ' ')
    [ -n "$blocks" ] || fail "the guide has no snippets"
    extract_guide_files "$work/src"
    # The blocks whose results are checked, found by what they hold.
    block_with() {
      local found
      found=$(cd "$work/src" && grep -lF -- "$1" $blocks | head -n 1)
      [ -n "$found" ] && echo "${found%.lua}"
    }
    text_block=$(block_with "Font.loadTrueType") || fail "no block of the guide draws TrueType text"
    input_block=$(block_with "sys.keyDown") || fail "no block of the guide reads keys"
    light_block=$(block_with 'createLight("directional"') || fail "no block of the guide makes a directional light"
    cone_block=$(block_with "Mesh.createCone") || fail "no block of the guide stands a cone up"
    parent_block=$(block_with ":addTo(") || fail "no block of the guide gives a node a parent"
    material_block=$(block_with "setSpecularMap") || fail "no block of the guide colours a material"
    mesh_block=$(block_with "Model.load") || fail "no block of the guide loads a model"
    particle_block=$(block_with "ParticleSystem.load") || fail "no block of the guide runs particles"
    block_with "playStream" >/dev/null || fail "no block of the guide streams music"
    block_with "math.random(" >/dev/null || fail "no block of the guide picks at random"
    echo 'return { renderer = "opengl" }' >"$work/run/settings.lua"

    mkdir -p "$work/src/fonts" "$work/src/textures" "$work/src/models"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/src/fonts/" || fail "no DejaVuSans.ttf"
    cp -r "$source/shaders" "$work/src/"
    # The floor's tiles: 8 by 8 pixels, red and blue squares of 4; the spark: a white dot
    # whose alpha falls to nothing at its rim.
    python3 - "$work/src/textures" <<'PY' || fail "writing the textures failed"
import struct, sys
def tga(name, size, pixel):
    data = b"".join(bytes(pixel(x, y)) for y in range(size) for x in range(size))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 0x28)
    open("%s/%s" % (sys.argv[1], name), "wb").write(header + data)
tga("tiles.tga", 8, lambda x, y: (0, 0, 255, 255) if (x // 4 + y // 4) % 2 else (255, 0, 0, 255))
def spark(x, y):
    d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5 / 8
    return (255, 255, 255, max(0, int(255 * (1 - d))))
tga("spark.tga", 16, spark)
PY
    # The rock: a tetrahedron of triangles (the OBJ reader takes positions and triangles).
    cat >"$work/src/models/rock.obj" <<'EOF'
v -0.6 0 -0.5
v 0.6 0 -0.5
v 0 0 0.6
v 0 1.2 0
f 1 2 3
f 1 4 2
f 2 4 3
f 3 4 1
EOF
    write_sounds
    sed "s|@capture_file@|$work/capture.wav|" "$source/tests/engine/xaudio2/capture-alsa.conf.in" >"$work/capture-alsa.conf"
    export ALSA_CONFIG_PATH="$work/capture-alsa.conf"
    save="$home/My Studio/Minimal Game/save.dat"
    rm -f "$save"
    cat >"$work/src/init.lua" <<EOF
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }
frame = Frame.create({ title = "guide snippets", x = 0, y = 0, width = 200, height = 100, borderless = true })
if sys.args().settings then
    dofile("$settings_block")
    -- Only the OpenGL renderer names its vendor.
    local info = Renderer.active():getRendererInfo()
    print("the settings block made the engine; its vendor: '" .. info.vendor .. "'")
    -- The first run, on Direct3D 9, converted the spark; OpenGL reads what it wrote.
    local loaded, message = pcall(ParticleSystem.load, "effects/burst.ps")
    print("the burst on the chosen renderer: " .. (loaded and "loaded" or tostring(message)))
    sys.exit()
    return
end
assert(EngineSystems.create({ width = 200, height = 100, audioEngine = "xaudio2" }))
renderer = Renderer.active()
renderer:setClearColor({ 0, 0, 0, 255 })
local blocks = {}
for name in string.gmatch("$blocks", "%S+") do blocks[#blocks + 1] = name end

-- A block's display function is kept for its turn instead of replacing this one.
local setDisplayFunc = sys.displayFunc
local shown = nil
sys.displayFunc = function(f) shown = f end

local index, turn, idle = 0, nil, 0
local function startNext()
    index = index + 1
    local name = blocks[index]
    if not name then
        print("bearing " .. Font.loadTrueType("fonts/DejaVuSans.ttf", 24):getMaxBearingY())
        sys.restart({ settings = "yes" })
        return
    end
    scene = Scene.createSimpleScene()
    camera = Camera.create(1.0, 100 / 200, 0.1, 100)
    camera:setPosition(0, 2, -5)
    camera:lookAt(0, 0, 0)
    shown = nil
    local ran, message = pcall(dofile, name)
    if not ran then
        print(name .. " failed: " .. tostring(message))
    elseif shown then
        turn = { name = name:gsub("%.lua$", ""), frames = 0 }
    else
        print(name .. " ran")
    end
end

setDisplayFunc(function()
    if not turn then
        while frame:pollEvents() do end
        renderer:beginRender()
        renderer:endRender()
        idle = idle + 1
        if idle >= 3 then
            startNext()
        end
        return
    end
    collectgarbage()
    local ran, message = pcall(shown)
    if not ran then
        print(turn.name .. ".lua failed: " .. tostring(message))
        turn = nil
        return
    end
    turn.frames = turn.frames + 1
    if turn.frames == 6 then
        renderer:saveScreenShot(turn.name .. "-before.png")
        print(turn.name .. ".lua waits for space")
    elseif turn.frames > 6 and not turn.pressed and sys.keyPressed("space") then
        turn.pressed = { frames = turn.frames, time = sys.time() }
    elseif turn.pressed and turn.frames >= turn.pressed.frames + 6 and sys.time() >= turn.pressed.time + 1 then
        renderer:saveScreenShot(turn.name .. "-after.png")
        print(turn.name .. ".lua ran")
        turn = nil
    end
end)
EOF
    # Holds Space down in the window for 1.2 s. The press and the release go through the
    # X server, as press's keys do, and the server repeats the held key itself, after
    # its delay of 660 ms, 25 times a second: the program sees a held key's repeats.
    hold_space() {
      local win=$1
      focus_window "$win"
      last_key="space held in window $win, with the focus on $(xdotool getwindowfocus 2>&1)"
      last_window=$win
      xdotool keydown space
      sleep 1.2
      xdotool keyup space
    }
    pack
    start_program
    # Space for every block that waits for it, until the game ends.
    pressed=0
    while ((SECONDS < deadline)); do
      [ -f "$work/rc" ] && break
      waiting=$(grep -c " waits for space" "$work/out.txt" 2>/dev/null)
      if [ "${waiting:-0}" -gt "$pressed" ]; then
        win=$(xdotool search --name "^guide snippets\$" 2>/dev/null | head -n 1)
        [ -n "$win" ] && hold_space "$win"
        pressed=$((pressed + 1))
      fi
      sleep 0.1
    done
    wait_for_exit "the program did not end"
    [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
    for block in $blocks; do
      expect_in "$work/out.txt" "$block ran"
    done
    ! grep -q " failed: " "$work/out.txt" || fail "a block of the guide failed"
    expect_in "$work/out.txt" "saved level 3"
    # The random block picked an entry of its table and points within its range.
    grep -qE '^picked (red|green|blue)' "$work/out.txt" || fail "the random block picked no colour of its table"
    points=$(tr -d '\r' <"$work/out.txt" | sed -n 's/^points //p')
    [ -n "$points" ] && [ "$points" -ge 10 ] && [ "$points" -le 20 ] || fail "the random block's points are '$points'"
    # The settings block made the engine on the renderer of the player's settings.lua,
    # which read the spark that Direct3D 9 had converted.
    grep -q "^the settings block made the engine; its vendor: '..*'" "$work/out.txt" ||
      fail "the settings block did not make the engine on OpenGL"
    expect_in "$work/out.txt" "the burst on the chosen renderer: loaded"
    [ "$(od -An -tu4 "$save" 2>/dev/null | tr -d ' ')" = 3 ] || fail "no save file holding 3 at $save"
    # Direct3D 9 converted the sources in the archive into the game's folder, making the
    # folders they go in.
    for converted in textures/tiles.dds textures/spark.dds models/rock.model; do
      [ -f "$work/run/$converted" ] || fail "no converted $converted in the game's folder"
    done

    # The text block puts a built-in font's text below y 10 and stands the TrueType text
    # on its baseline.
    bearing=$(tr -d '\r' <"$work/out.txt" | sed -n 's/^bearing //p')
    [ -n "$bearing" ] || fail "no bearing printed"
    check_screenshot "$work/run/$text_block-after.png" "$bearing" <<'PY' || fail "the text is not where the guide says"
bearing = int(sys.argv[2])
def ink_rows(top, bottom):
    return [y for y in range(top, bottom) if any(min(rgb(x, y)) > 128 for x in range(0, 120))]
hud = ink_rows(0, 30)
title = ink_rows(30, height)
# The built-in font's 13-pixel cells hang from y 10.
if not hud or hud[0] < 10 or hud[-1] >= 23:
    sys.exit("the built-in font's text covers rows %s, not within 10 to 22" % hud)
# "Level 1" has no descenders: its letters end on the row above the baseline, and
# none rises above the top the guide gives them.
if not title or title[0] < 40 or abs(title[-1] - (40 + bearing - 1)) > 1:
    sys.exit("the TrueType text covers rows %s, not down to its baseline %d" % (title, 40 + bearing))
PY

    # The input block named Space at each of its repeats while it was held, fired once,
    # and drew its ship where it starts.
    [ "$(grep -c '^key space' "$work/out.txt")" -ge 3 ] || fail "the held Space did not repeat its key event"
    [ "$(grep -c '^shot ' "$work/out.txt")" = 1 ] && expect_in "$work/out.txt" "shot 1" ||
      fail "the held Space did not fire once: $(grep '^shot ' "$work/out.txt" | tr -d '\r' | tr '\n' ' ')"
    check_screenshot "$work/run/$input_block-after.png" <<'PY' || fail "the input block's ship is not drawn"
if not near(rgb(108, 84), (255, 255, 0)):
    sys.exit("the ship's middle is %s, not yellow" % (rgb(108, 84),))
PY

    # The light block's box: its top in the warm sun, the side the camera sees lit by the
    # bluish ambient light alone, no light around it.
    check_screenshot "$work/run/$light_block-after.png" <<'PY' || fail "the light block's box is not lit as the guide says"
top, side = rgb(100, 20), rgb(100, 60)
if min(top) < 180 or top[0] < top[2]:
    sys.exit("the box's top is %s, not in the warm sun" % (top,))
if max(side) < 60 or side[2] < side[0] + 10 or max(side) > min(top) - 40:
    sys.exit("the box's side is %s, not lit by the ambient light only (its top is %s)" % (side, top))
expect_pixels({(10, 50): (0, 0, 0), (190, 50): (0, 0, 0)})
PY

    # The cone block: both cones stand apex up, narrow at the top and widest low down.
    check_screenshot "$work/run/$cone_block-after.png" <<'PY' || fail "the cone block's cones do not stand upright"
def green(x, y):
    r, g, b = rgb(x, y)
    return g > r + 40 and g > b + 40
for name, xs in (("setRotation", range(0, width // 2)), ("rotateAbout", range(width // 2, width))):
    widths = [sum(1 for x in xs if green(x, y)) for y in range(height)]
    drawn = [y for y in range(height) if widths[y]]
    if not drawn:
        sys.exit("no cone turned by %s" % name)
    top, bottom = drawn[0], drawn[-1]
    widest = widths.index(max(widths))
    if widest < (top + bottom) // 2 or 2 * widths[top + (bottom - top) // 5] > widths[widest]:
        sys.exit("the cone turned by %s is not apex up: its widths from the top are %s" % (name, widths[top:bottom + 1]))
PY

    # The parent block: the planet's turn took its moon to its left, where the moon shows
    # until Space removes it from the scene; its handle then says so.
    expect_in "$work/out.txt" "the moon is at -1.8, 0, 0"
    expect_in "$work/out.txt" "the removed moon's handle: bad argument #1 to '?' (object disposed)"
    for shot in before after; do
      check_screenshot "$work/run/$parent_block-$shot.png" "$shot" <<'PY' || fail "the parent block's $shot frame is wrong"
r, g, b = rgb(100, 50)
if not (b > r + 40 and b > 150):
    sys.exit("the planet's middle is %s, not blue" % ((r, g, b),))
moon = [(x, y) for x in range(0, 70) for y in range(height) if min(rgb(x, y)) > 200]
if sys.argv[2] == "before" and not any(abs(x - 39) < 6 and abs(y - 50) < 6 for x, y in moon):
    sys.exit("no moon to the planet's left: white at %s" % moon[:5])
if sys.argv[2] == "after" and moon:
    sys.exit("the removed moon still shows at %s" % moon[:5])
PY
    done

    # The material block: the box is the red of its one-pixel map; the floor, whose black
    # specular map takes away the highlight that the lamp would leave, stays dark grey.
    check_screenshot "$work/run/$material_block-after.png" <<'PY' || fail "the material block's frame is wrong"
r, g, b = rgb(100, 35)
if not (r > 100 and r > g + 60 and r > b + 60):
    sys.exit("the box's middle is %s, not red" % ((r, g, b),))
floor = [max(rgb(x, y)) for x in range(width) for y in range(70, height)]
if max(floor) > 90 or min(floor) < 15:
    sys.exit("the floor is not dark grey and matte: its channels run from %d to %d" % (min(floor), max(floor)))
PY

    # The mesh block: the floor's red and blue tiles repeat across the bottom row (once
    # across the floor would show two at most), the ball glows green, and the model
    # stands twice on the right, two peaks side by side.
    check_screenshot "$work/run/$mesh_block-after.png" <<'PY' || fail "the mesh block's frame is wrong"
def kind(colour):
    r, g, b = colour
    if r > g + 40 and r > b + 40: return "red"
    if b > r + 40 and b > g + 40: return "blue"
    if g > r + 40 and g > b + 40: return "green"
    if min(colour) > 80 and max(colour) - min(colour) < 30: return "grey"
    return None
def runs(y, first, last, wanted):
    kinds = [kind(rgb(x, y)) for x in range(first, last)]
    return sum(1 for i, k in enumerate(kinds) if k in wanted and (i == 0 or kinds[i - 1] != k))
tiles = runs(95, 0, width, ("red", "blue"))
if tiles < 4:
    sys.exit("the floor's bottom row shows %d tiles, not its texture repeated" % tiles)
if kind(rgb(48, 35)) != "green":
    sys.exit("the ball's middle is %s, not glowing green" % (rgb(48, 35),))
if not any(runs(y, 120, width, ("grey",)) >= 2 for y in range(4, 20)):
    sys.exit("the two rocks do not stand side by side")
PY

    # The particle block's frame is dark until Space, after which the sparks glow orange.
    check_screenshot "$work/run/$particle_block-before.png" <<'PY' || fail "sparks before the burst"
lit = [(x, y) for x in range(width) for y in range(height) if max(rgb(x, y)) > 60]
if lit:
    sys.exit("%d pixels are lit before the burst, %s first" % (len(lit), lit[0]))
PY
    check_screenshot "$work/run/$particle_block-after.png" <<'PY' || fail "no burst of sparks"
sparks = [(x, y) for x in range(width) for y in range(height)
          if rgb(x, y)[0] > 150 and rgb(x, y)[0] > rgb(x, y)[2] + 40]
if len(sparks) < 40:
    sys.exit("only %d pixels of orange sparks after the burst" % len(sparks))
PY

    # The sound block: the music (330 Hz) streamed on, longer than its half-second file,
    # at its volume 0.6 of the file's 0.4; the bang (880 Hz) sounded once, after the
    # music had started (on Space), for its 0.3 s at the file's level 0.5.
    python3 - "$work/capture.wav" <<'PY' || fail "the sound block's sounds were not heard as the guide says"
import array, math, sys
data = open(sys.argv[1], "rb").read()
if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
    sys.exit("no WAV capture")
channels = data[22] | data[23] << 8
rate = int.from_bytes(data[24:28], "little")
# The file plugin's header is 44 bytes; its sizes are only fixed up at close.
left = array.array("h", data[44:44 + (len(data) - 44) // 2 * 2])[::channels]
window = rate // 50
def table(frequency):
    turn = 2 * math.pi * frequency / rate
    return [math.cos(turn * i) for i in range(window)], [math.sin(turn * i) for i in range(window)]
def level(part, waves):
    # The amplitude of one frequency over a window (a single Fourier bin).
    re = sum(map(float.__mul__, part, waves[0]))
    im = sum(map(float.__mul__, part, waves[1]))
    return 2 * math.hypot(re, im) / window / 32768
music_wave, bang_wave = table(330), table(880)
music, bang = [], []
for at in range(0, len(left) - window, window):
    part = [float(s) for s in left[at:at + window]]
    loud = max(map(abs, part)) > 300
    music.append(level(part, music_wave) if loud else 0.0)
    bang.append(level(part, bang_wave) if loud else 0.0)
def runs(levels, threshold):
    # Stretches of windows above the threshold; gaps of up to 60 ms (a mixer that fell
    # behind for a moment) do not split a stretch.
    found, start, quiet = [], None, 0
    for i, value in enumerate(levels + [0.0] * 4):
        if value > threshold:
            if start is None:
                start = i
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet > 3:
                found.append((start, i - quiet + 1))
                start = None
    return found
def middle(levels, run):
    return sorted(levels[run[0]:run[1]])[(run[1] - run[0]) // 2]
bangs = runs(bang, 0.1)
if len(bangs) != 1:
    sys.exit("the bang sounded %d times, at windows %s" % (len(bangs), bangs))
bang_run = bangs[0]
if abs((bang_run[1] - bang_run[0]) / 50 - 0.3) > 0.06 or abs(middle(bang, bang_run) - 0.5) > 0.08:
    sys.exit("the bang sounded %.2f s at %.2f" % ((bang_run[1] - bang_run[0]) / 50, middle(bang, bang_run)))
around = [run for run in runs(music, 0.05) if run[0] < bang_run[0] and run[1] > bang_run[1]]
if not around:
    sys.exit("no music was playing before and through the bang: %s" % runs(music, 0.05))
music_run = around[0]
if (music_run[1] - music_run[0]) / 50 < 0.8 or abs(middle(music, music_run) - 0.24) > 0.05:
    sys.exit("the music sounded %.2f s at %.2f" % ((music_run[1] - music_run[0]) / 50, middle(music, music_run)))
PY
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
expect_no_key_held "at the scenario's end"
echo "PASS ($scenario)"
