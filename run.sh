#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the engine for Windows and runs it.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
source scripts/common.sh

setup_windows_build
log "building (x86_64 Windows)"
cmake --build "$build" -j "$jobs"

if [ ! -f "$build/bin/zorva.exe" ]; then
  log "built the core library and its tests; the executable does not exist yet, so there is nothing to run"
  exit 0
fi
