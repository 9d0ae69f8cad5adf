#!/usr/bin/env bash
# Packs a game folder into a data archive enciphered and compressed with an archive key.
# The demo's textures are not kept in the repository: tools/make-demo-textures writes
# them into the packed copy. --with-shaders packs the renderers' shader files too, for
# runs in a folder that has no shaders/ of its own.
#
#   scripts/pack-game.sh [--with-shaders] FOLDER OUTPUT KEY
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
with_shaders=0
if [ "${1:-}" = "--with-shaders" ]; then
  with_shaders=1
  shift
fi
[ $# -eq 3 ] || { echo "usage: pack-game.sh [--with-shaders] FOLDER OUTPUT KEY" >&2; exit 2; }
folder=$1
output=$2
key=$3
[ -f "$folder/init.lua" ] || { echo "pack-game.sh: $folder has no init.lua" >&2; exit 2; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$folder/." "$stage/"
if [ "$(cd "$folder" && pwd -P)" = "$(cd "$top/demo" && pwd -P)" ]; then
  python3 "$top/tools/make-demo-textures" "$stage/textures"
fi
if [ $with_shaders = 1 ]; then
  cp -r "$top/shaders" "$stage/"
fi
python3 "$top/tools/pack-archive" --quiet --mode both --key "$key" "$stage" "$output"
