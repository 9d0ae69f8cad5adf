#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing,
# and the deb-src entries that the dependency build fetches its sources from.
set -euo pipefail

packages=(
  cmake ninja-build make python3 xz-utils ca-certificates
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libz-mingw-w64-dev
  g++ googletest zlib1g-dev libfreetype-dev
  clang libclang-rt-14-dev
  wine wine64
  xvfb xauth xdotool x11-utils imagemagick
  # held-keys.py, which reads and releases the display's keys, loads these itself.
  libx11-6 libxtst6
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  dpkg-dev nasm bison flex patch
  fonts-dejavu-core xfonts-base
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

sources_file=/etc/apt/sources.list.d/zorva-deb-src.sources
want_sources='Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'

need_update=0
if [ ! -f "$sources_file" ] || [ "$(cat "$sources_file")" != "$want_sources" ]; then
  echo "[setup] adding Debian source-package entries ($sources_file)" >&2
  printf '%s\n' "$want_sources" | "${sudo_cmd[@]}" tee "$sources_file" >/dev/null
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  echo "[setup] Debian packages: all present" >&2
  exit 0
fi

echo "[setup] apt-get update" >&2
if ! "${sudo_cmd[@]}" apt-get update -qq >&2; then
  echo "[setup] ERROR: apt-get update failed" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}" >&2
  if ! DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2; then
    echo "[setup] ERROR: apt-get install failed for: ${missing[*]}" >&2
    exit 1
  fi
fi
