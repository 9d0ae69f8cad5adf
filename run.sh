#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the engine for Windows, packs the demo game
# (or another game folder) into an archive and runs it under Wine: on your display when
# there is one, otherwise on a virtual display, saving a screenshot.
#
#   ./run.sh [--opengl] [--screenshot N]    the demo (Direct3D 9 unless --opengl)
#   ./run.sh FOLDER                         another game folder (it must hold an init.lua)
#
# --screenshot N has the demo save the frame it draws after N frames as
# build/run/demo/screenshot.png and quit; without a display the demo does that after
# 30 frames. Another game without a display runs until a few seconds after its window
# (the first its program shows, whatever its title) appears: the window is saved as
# build/run/FOLDER-NAME/screenshot.png and sent Escape (scripts/capture-game.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
source scripts/common.sh

usage() {
  echo "usage: run.sh [--opengl] [--screenshot N] | run.sh FOLDER" >&2
  exit 2
}
renderer=""
shot_frames=""
game=""
while [ $# -gt 0 ]; do
  case "$1" in
    --opengl) renderer=opengl ;;
    --screenshot)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || usage
      shot_frames=$2
      shift
      ;;
    -*) usage ;;
    *) [ -z "$game" ] || usage; game=$1 ;;
  esac
  shift
done
game=${game:-demo}
[ -f "$game/init.lua" ] || { echo "run.sh: $game has no init.lua" >&2; exit 2; }
is_demo=0
[ "$(cd "$game" && pwd -P)" = "$(cd demo && pwd -P)" ] && is_demo=1
if [ $is_demo = 0 ] && [ -n "$renderer$shot_frames" ]; then
  echo "run.sh: --opengl and --screenshot are options of the demo" >&2
  exit 2
fi
if [ $is_demo = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "$shot_frames" ]; then
  shot_frames=30
fi

setup_windows_build
log "building (x86_64 Windows)"
cmake --build "$build" --target zorva -j "$jobs"

build_dir=$(cd "$build" && pwd)
folder=$build_dir/run/$(basename "$game")
rm -rf "$folder"
mkdir -p "$folder"
key=$(sed -n 's/^ARCHIVE_KEY:STRING=//p' "$build/CMakeCache.txt")
scripts/pack-game.sh "$game" "$folder/vedmarsk.daf" "$key"
# The renderers read their shader files as "shaders/..." from the game's folder.
cp -r shaders "$folder/"
if [ $is_demo = 1 ]; then
  # The demo reads its settings from this file of its folder.
  {
    echo "return {"
    [ -n "$renderer" ] && echo "    renderer = \"$renderer\","
    [ -n "$shot_frames" ] && echo "    screenshot = \"screenshot.png\", screenshotFrames = $shot_frames,"
    echo "}"
  } >"$folder/demo-settings.lua"
fi

if [ -z "$shot_frames" ] && [ -n "${DISPLAY:-}" ]; then
  start_wine "$build"
  log "running $game (close its window or press Escape to end it)"
  cd "$folder"
  exec "$build_dir/wine-run" "$build_dir/bin/zorva.exe"
fi

start_display
start_wine "$build"
if [ -z "$shot_frames" ]; then
  log "no display: running $game on the virtual display $DISPLAY"
  # Not exec'd: the display and the Wine server stop when this script ends.
  scripts/capture-game.sh "$build_dir" "$folder"
  exit 0
fi

(cd "$folder" && "$build_dir/wine-run" "$build_dir/bin/zorva.exe"; echo $? >"$folder/exit-code") &
log "running the demo on $DISPLAY until it saves the frame drawn after $shot_frames frames"
for _ in $(seq 1 1200); do
  [ -f "$folder/exit-code" ] && break
  sleep 0.1
done
code=$(cat "$folder/exit-code" 2>/dev/null || echo '? (still running)')
log "the demo ended with code $code"
[ -f "$folder/screenshot.png" ] || { log "the demo saved no screenshot"; exit 1; }
log "screenshot: $folder/screenshot.png"
[ "$code" = 0 ] || exit 1
