# Shared by test.sh, run.sh and .ci/run: logging, the Windows build's configuration,
# a virtual display and a Wine server for the run. Source it from the top folder.

jobs=${ZORVA_JOBS:-$(nproc 2>/dev/null || echo 2)}
build_root=${ZORVA_BUILD_ROOT:-.}
# The configure logs are written beside the build folders, before cmake makes them.
mkdir -p "$build_root"
build=$build_root/build
build_native=$build_root/build-native
build_i686=$build_root/build-i686
build_fuzz=$build_root/build-fuzz
cleanup_actions=()

log() { echo "[$(date +%H:%M:%S)] $*" >&2; }

run_cleanup() {
  local i
  for ((i = ${#cleanup_actions[@]} - 1; i >= 0; i--)); do
    eval "${cleanup_actions[$i]}" || true
  done
}
trap run_cleanup EXIT

# Prints again what each failed test of the CTest run in build folder $1 printed (the
# last 60 lines of each, of the first five), so that it comes at the end of a long log,
# where a reader that keeps only the log's tail still sees why a test failed.
print_failed_tests() {
  local temporary=$1/Testing/Temporary
  [ -s "$temporary/LastTestsFailed.log" ] || return 0
  local name
  while IFS=: read -r _ name; do
    echo "---- output of the failed test $name ----"
    awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Testing: / { inside = (substr($0, index($0, ": ") + 2) == name); next }
      inside && /^<end of output>$/ { inside = 0 }
      inside { print }
    ' "$temporary/LastTest.log" | tail -n 60
  done < <(head -n 5 "$temporary/LastTestsFailed.log")
}

# Installs what the machine lacks, builds (or finds cached) the dependencies and
# configures the x86_64 Windows build.
setup_windows_build() {
  scripts/install-packages.sh
  deps_prefix=$(scripts/build-deps.sh x86_64)
  configure_windows_build "$deps_prefix"
}

# Configures build/ for x86_64 Windows against the dependency prefix $1.
configure_windows_build() {
  local prefix=$1
  if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q "^ZORVA_DEPS_PREFIX:PATH=$prefix\$" "$build/CMakeCache.txt"; then
    log "configuring $build (x86_64 Windows)"
    cmake -S . -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
      -DZORVA_DEPS_PREFIX="$prefix" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; return 1; }
  fi
}

# Configures build-fuzz/ (once; later builds re-run CMake themselves when needed): the
# portable code and the fuzz targets of fuzz/, built natively with clang, coverage
# instrumentation and sanitizers.
configure_fuzz_build() {
  if [ -f "$build_fuzz/CMakeCache.txt" ]; then
    return 0
  fi
  cmake -S . -B "$build_fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZORVA_FUZZ=ON \
    >"$build_fuzz.configure.log" 2>&1 || { cat "$build_fuzz.configure.log"; return 1; }
}

# Starts Xvfb when there is no display, and stops it (by its process id) when the
# script ends. The server picks a free display itself and writes its number to a file
# (-displayfd): lock files in /tmp cannot tell, since a run in a container with a /tmp
# of its own still shares the display sockets of the machine.
start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local number_file
  number_file=$(mktemp "${TMPDIR:-/tmp}/zorva-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  local pid=$!
  cleanup_actions+=("kill $pid 2>/dev/null; wait $pid 2>/dev/null")
  local tries n
  for tries in $(seq 1 100); do
    # The number is written, with a newline, once the server takes connections.
    n=$(grep -x '[0-9][0-9]*' "$number_file" || true)
    if [ -n "$n" ] && [ "$(tail -c 1 "$number_file" | wc -l)" = 1 ]; then
      rm -f "$number_file"
      export DISPLAY=":$n"
      log "virtual display :$n (Xvfb pid $pid)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  log "ERROR: Xvfb did not start (no display number after 10 s)"
  return 1
}

# Prepares the Wine prefix of build folder $1 and keeps one Wine server alive for the
# whole run (every test starts a Windows process; a warm server makes that cheap).
start_wine() {
  local build_dir=$1
  "$build_dir/wine-run" --prepare
  local prefix
  prefix=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$build_dir/wine-run")
  # A server that is still running (from the preparation) is reused; wait for it to go
  # so that the persistent one can start.
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -p
  # Start Wine's background services now, with no standard streams: started by a test,
  # they would inherit its output pipe and keep its reader waiting. Set-up is no test,
  # and takes none of the locks that order the tests (see wine-run).
  ZORVA_UNLOCKED=1 "$build_dir/wine-run" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
  cleanup_actions+=("WINEPREFIX='$prefix' /usr/lib/wine/wineserver -k")
  keep_desktop "$build_dir"
}

# Makes the Wine desktop now, from a program with no standard streams that keeps it for
# the whole run (build/bin/desktop-keeper.exe; see its source): a desktop that a test
# started would hold that test's output open after it ended. The Wine server's stop ends
# the keeper, which takes none of the tests' locks: it lasts the whole run.
keep_desktop() {
  local build_dir=$1
  local keeper=$build_dir/bin/desktop-keeper.exe
  if [ ! -f "$keeper" ]; then
    return 0
  fi
  local ready
  ready=$(mktemp -u "${TMPDIR:-/tmp}/zorva-desktop.XXXXXX")
  ZORVA_UNLOCKED=1 "$build_dir/wine-run" "$keeper" "Z:$ready" </dev/null >/dev/null 2>&1 &
  local pid=$!
  local tries
  for tries in $(seq 1 300); do
    if [ -e "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  log "ERROR: the Wine desktop did not start"
  return 1
}
