#!/usr/bin/env bash
# Builds the engine's third-party libraries as static libraries for Windows from
# Debian's bookworm source packages (the interpreter with our patches), into a cache
# outside the checkout; and the HLSL compiler, with our patches, as a DLL from the Wine
# 10 source package of trixie.
#
#   scripts/build-deps.sh [x86_64|i686]
#
# Prints progress on stderr and the installation prefix on stdout. The prefix is
# keyed by a hash of this recipe, so a second run (from any clone) takes seconds.
set -euo pipefail

arch=${1:-x86_64}
case "$arch" in
  x86_64|i686) ;;
  *) echo "usage: $0 [x86_64|i686]" >&2; exit 2 ;;
esac
triple=$arch-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
toolchain=$top/cmake/toolchain-$triple.cmake

recipe_hash=$(find "$here/deps" -type f | LC_ALL=C sort | xargs cat "$0" "$toolchain" | sha256sum | cut -c1-16)
cache_root=${ZORVA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorva-deps}
prefix=$cache_root/$triple-$recipe_hash

if [ -f "$prefix/.complete" ]; then
  echo "[deps] cached: $prefix" >&2
  echo "$prefix"
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
work=$cache_root/work-$triple-$recipe_hash
downloads=$cache_root/downloads
# Leftovers of interrupted or older recipes are of no use.
for stale in "$cache_root"/work-* "$cache_root/$triple"-*; do
  if [ -d "$stale" ] && [ ! -f "$stale/.complete" ]; then rm -rf "$stale"; fi
done
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib" "$prefix/include" "$downloads"
log=$work/build.log
: >"$log"

step=0
steps=8
fail() {
  echo "[deps] ERROR: $*" >&2
  echo "[deps] last lines of $log:" >&2
  tail -n 40 "$log" >&2 || true
  exit 1
}
progress() { step=$((step + 1)); echo "[deps $step/$steps] $*" >&2; }

# Fetches one source package into $downloads and unpacks it under $work. Each
# package is fetched on its own (one missing file aborts a multi-package fetch),
# and when the newest listed version cannot be fetched the next one is tried.
fetch() {
  local pkg=$1 versions v dsc dir
  versions=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
  [ -n "$versions" ] || fail "no source package '$pkg' is listed (are the deb-src entries installed? run scripts/install-packages.sh)"
  for v in $versions; do
    dsc=$(ls "$downloads/${pkg}_${v#*:}.dsc" 2>/dev/null || true)
    if [ -z "$dsc" ]; then
      if (cd "$downloads" && apt-get source --download-only "$pkg=$v" >>"$log" 2>&1); then
        dsc=$downloads/${pkg}_${v#*:}.dsc
      else
        echo "[deps]   $pkg $v could not be fetched; trying an older version" >&2
        continue
      fi
    fi
    dir=$work/$pkg
    rm -rf "$dir"
    dpkg-source --no-check -x "$dsc" "$dir" >>"$log" 2>&1 || fail "unpacking $dsc"
    echo "[deps]   $pkg $v" >&2
    src_dir=$dir
    return 0
  done
  fail "no version of '$pkg' could be fetched"
}

# Fetches the Wine source package of Debian trixie (the only one that holds the HLSL
# compiler's sources) into $downloads and unpacks the compiler and the two Wine headers
# it uses into $work/wine. The trixie entry lives in a private apt configuration so
# that the other packages still come from bookworm.
fetch_wine() {
  local apt_dir=$cache_root/apt-trixie tarball=$downloads/wine_10.0~repack.orig.tar.xz v
  if [ ! -f "$tarball" ]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    printf '%s\n' "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
      >"$apt_dir/sources.list"
    local apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    apt-get "${apt_opts[@]}" update >>"$log" 2>&1 || fail "reading the trixie source list"
    # Any Debian revision of Wine 10.0 carries the same upstream tarball.
    for v in $(apt-cache "${apt_opts[@]}" showsrc wine 2>/dev/null | sed -n 's/^Version: //p' \
               | grep '^10\.0~repack-' | sort -u -r -V); do
      (cd "$downloads" && apt-get "${apt_opts[@]}" source --download-only "wine=$v" >>"$log" 2>&1) && break
    done
    [ -f "$tarball" ] || fail "no Wine 10.0 source package could be fetched from trixie"
  fi
  rm -rf "$work/wine"
  mkdir -p "$work/wine"
  tar -xJf "$tarball" -C "$work/wine" --strip-components=1 --wildcards \
    '*/libs/vkd3d/*' '*/include/wine/list.h' '*/include/wine/rbtree.h' >>"$log" 2>&1 \
    || fail "unpacking $tarball"
  echo "[deps]   wine 10.0 (libs/vkd3d)" >&2
}

# Applies our patches in folder $1, in name order, to the source tree $2.
apply_patches() {
  local patch
  for patch in "$1"/*.patch; do
    [ -f "$patch" ] || continue
    patch -d "$2" -p1 --batch --no-backup-if-mismatch <"$patch" >>"$log" 2>&1 \
      || fail "applying $(basename "$patch")"
  done
}

cmake_build() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="/usr/$triple/include" \
    "$@" >>"$log" 2>&1 || fail "configuring $name"
  cmake --build "$work/build-$name" -j "$jobs" >>"$log" 2>&1 || fail "building $name"
  cmake --install "$work/build-$name" >>"$log" 2>&1 || fail "installing $name"
}

[ -f "/usr/$triple/lib/libz.a" ] || fail "/usr/$triple/lib/libz.a is missing (package libz-mingw-w64-dev)"

progress "luajit"
fetch luajit
apply_patches "$here/deps/luajit/patches" "$src_dir"
if [ "$arch" = x86_64 ]; then
  host_cc=gcc
else
  host_cc="gcc -m32"
fi
make -C "$src_dir/src" -j "$jobs" amalg HOST_CC="$host_cc" CROSS="$triple-" CC=gcc-posix \
  TARGET_SYS=Windows BUILDMODE=static >>"$log" 2>&1 || fail "building luajit"
cp "$src_dir/src/libluajit.a" "$prefix/lib/"
for h in lua.h lualib.h lauxlib.h luaconf.h lua.hpp luajit.h; do
  cp "$src_dir/src/$h" "$prefix/include/"
done

progress "libpng"
fetch libpng1.6
cmake_build libpng "$src_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

progress "libjpeg-turbo"
fetch libjpeg-turbo
cmake_build libjpeg "$src_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DCMAKE_ASM_NASM_COMPILER=nasm

progress "freetype"
fetch freetype
cmake_build freetype "$src_dir" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON

progress "libogg"
fetch libogg
cmake_build libogg "$src_dir" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

progress "libvorbis"
fetch libvorbis
cmake_build libvorbis "$src_dir" -DBUILD_TESTING=OFF \
  -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"

progress "freeimage"
fetch freeimage
cmake_build freeimage "$here/deps/freeimage" -DFREEIMAGE_SOURCE_DIR="$src_dir" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include"

progress "vkd3d-shader (HLSL compiler DLL)"
fetch_wine
apply_patches "$here/deps/vkd3d/patches" "$work/wine/libs/vkd3d"
cmake_build vkd3d "$here/deps/vkd3d" -DVKD3D_SOURCE_DIR="$work/wine/libs/vkd3d" \
  -DWINE_INCLUDE_DIR="$work/wine/include"
[ -f "$prefix/bin/libvkd3d-shader-1.dll" ] || fail "libvkd3d-shader-1.dll was not installed"

for lib in freeimage png16 jpeg freetype vorbisfile vorbisenc vorbis ogg luajit vkd3d-shader.dll; do
  [ -f "$prefix/lib/lib$lib.a" ] || fail "lib$lib.a was not installed"
done

rm -rf "$work"
touch "$prefix/.complete"
echo "[deps] done: $prefix" >&2
echo "$prefix"
