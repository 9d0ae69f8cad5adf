#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the engine for Windows, packs the demo game
# into an archive and runs it under Wine: on your display when there is one, otherwise
# on a virtual display for a few seconds, saving a screenshot.
#
#   ./run.sh            the demo
#   ./run.sh FOLDER     another game folder (it must hold an init.lua)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
source scripts/common.sh

game=${1:-demo}
[ -f "$game/init.lua" ] || { echo "run.sh: $game has no init.lua" >&2; exit 2; }

setup_windows_build
log "building (x86_64 Windows)"
cmake --build "$build" --target zorva -j "$jobs"

build_dir=$(cd "$build" && pwd)
folder=$build_dir/run/$(basename "$game")
rm -rf "$folder"
mkdir -p "$folder"
key=$(sed -n 's/^ARCHIVE_KEY:STRING=//p' "$build/CMakeCache.txt")
python3 tools/pack-archive --mode both --key "$key" "$game" "$folder/vedmarsk.daf"
# The renderers read their shader files as "shaders/..." from the game's folder.
cp -r shaders "$folder/"

if [ -n "${DISPLAY:-}" ]; then
  start_wine "$build"
  log "running $game (close its window or press Escape to end it)"
  cd "$folder"
  exec "$build_dir/wine-run" "$build_dir/bin/zorva.exe"
fi

start_display
start_wine "$build"
log "no display: running $game on the virtual display $DISPLAY"
(cd "$folder" && "$build_dir/wine-run" "$build_dir/bin/zorva.exe"; echo $? >"$folder/exit-code") &
for _ in $(seq 1 300); do
  win=$(xdotool search --name "^zorva" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  [ -f "$folder/exit-code" ] && break
  sleep 0.1
done
if [ -z "${win:-}" ]; then
  log "the game showed no window; it ended with code $(cat "$folder/exit-code" 2>/dev/null || echo '?')"
  exit 1
fi
sleep 3
import -window "$win" "$folder/screenshot.png" 2>/dev/null || import -window root "$folder/screenshot.png"
log "screenshot: $folder/screenshot.png"
xdotool windowfocus "$win" 2>/dev/null || true
xdotool key --window "$win" Escape
for _ in $(seq 1 100); do
  [ -f "$folder/exit-code" ] && break
  sleep 0.1
done
log "the game ended with code $(cat "$folder/exit-code" 2>/dev/null || echo '? (still running)')"
