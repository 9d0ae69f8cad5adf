# The locks that order the programs of every test run of one build, across runs (see
# wine-run): files in a folder beside the build's Wine prefix. Sourced by wine-run, and
# by the executable's scenarios, which hold the Wine desktop alone while they press keys.

# take_test_locks PREFIX NAMES [UNTIL]
# Takes each lock that NAMES lists (comma-separated) alone, and the "serial" lock shared
# unless NAMES lists it, for the build whose Wine prefix is PREFIX; appends the
# descriptors that hold them to the array lock_fds. The serial lock is taken through a
# turnstile, held alone only while it is taken: one waiting to hold it alone keeps new
# sharers out, so that a run whose programs overlap without a gap cannot keep it waiting
# for ever. With UNTIL, gives up once bash's SECONDS reaches it and returns 1 (the locks
# taken by then stay held until the caller ends); without it, waits as long as it takes.
take_test_locks() {
  local locks=${1%/*}/locks names=$2 until=${3:-} turnstile fd name mode
  mkdir -p "$locks"
  exec {turnstile}>"$locks/turnstile.lock"
  test_lock_wait -x "$turnstile" "$until" || return 1
  exec {fd}>"$locks/serial.lock"
  mode=-s
  if [[ ,$names, == *,serial,* ]]; then
    mode=-x
  fi
  test_lock_wait "$mode" "$fd" "$until" || return 1
  exec {turnstile}>&-
  lock_fds+=("$fd")
  for name in ${names//,/ }; do
    if [ "$name" != serial ]; then
      exec {fd}>"$locks/$name.lock"
      test_lock_wait -x "$fd" "$until" || return 1
      lock_fds+=("$fd")
    fi
  done
}

# Locks the descriptor in the mode (-x or -s), waiting until SECONDS reaches the third
# argument when there is one (flock's wait of 0 is a single try).
test_lock_wait() {
  if [ -z "$3" ]; then
    flock "$1" "$2"
  else
    flock "$1" -w $(($3 > SECONDS ? $3 - SECONDS : 0)) "$2"
  fi
}
