#!/usr/bin/env bash
# Runs the game packed in a folder (its vedmarsk.daf, with shaders/ beside it) under Wine
# on $DISPLAY with nobody at the keyboard: saves FOLDER/screenshot.png of the game's
# window a few seconds after the window appears, presses Escape in it and waits for the
# game to end (stopping it when it does not). The window is the game's whatever its
# title: the first window that the game's own process shows. Fails when the game shows
# no window.
#
#   scripts/capture-game.sh BUILD_DIR FOLDER
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: capture-game.sh BUILD_DIR FOLDER" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
log() { echo "[$(date +%H:%M:%S)] $*" >&2; }

rm -f "$folder/exit-code" "$folder/screenshot.png"
(cd "$folder" && "$build_dir/wine-run" "$build_dir/bin/zorva.exe"; echo $? >"$folder/exit-code") &
runner=$!

# Prints the process and every process below it, one id a line.
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      found[root] = 1; print root
      do {
        more = 0
        for (pid in parent) if (!(pid in found) && (parent[pid] in found)) { found[pid] = 1; print pid; more = 1 }
      } while (more)
    }'
}

# Prints the first visible window of a process of the run: Wine gives each window of a
# program the program's process id (_NET_WM_PID), which the process tree holds.
game_window() {
  local pid windows
  for pid in $(process_tree "$runner"); do
    windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)
    [ -n "$windows" ] && { echo "${windows%%$'\n'*}"; return 0; }
  done
  return 1
}

# Ends what the run started, when the game is still running after its time.
stop_game() {
  kill $(process_tree "$runner") 2>/dev/null
  wait "$runner" 2>/dev/null
}

# The end of the game's run: its exit code, or what is known when it has not ended.
exit_code() {
  cat "$folder/exit-code" 2>/dev/null || echo "? (still running)"
}

SECONDS=0
win=""
while ((SECONDS < 30)); do
  win=$(game_window) && break
  [ -f "$folder/exit-code" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  log "the game showed no window: no window of its process became visible on $DISPLAY within" \
      "$SECONDS s; it ended with code $(exit_code)"
  [ -f "$folder/exit-code" ] || stop_game
  exit 1
fi
log "the game's window: '$(xdotool getwindowname "$win" 2>/dev/null)'"
sleep 3
import -window "$win" "$folder/screenshot.png" 2>/dev/null || import -window root "$folder/screenshot.png"
log "screenshot: $folder/screenshot.png"
# Escape goes through the X server to the focused window, as a key pressed on the
# keyboard does, once the window has the focus (a window not yet mapped refuses it);
# without the focus it is sent to the window as an event of its own.
for _ in $(seq 1 50); do
  xdotool windowfocus "$win" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && break
  sleep 0.1
done
if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; then
  xdotool key Escape
else
  xdotool key --window "$win" Escape
fi
for _ in $(seq 1 100); do
  [ -f "$folder/exit-code" ] && break
  sleep 0.1
done
if [ -f "$folder/exit-code" ]; then
  log "the game ended with code $(exit_code)"
else
  log "the game did not end within 10 s of Escape, and was stopped"
  stop_game
fi
