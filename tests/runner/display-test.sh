#!/usr/bin/env bash
# The test scripts' virtual display: a second run whose /tmp is its own (a container on
# the same machine) must still get a display of its own, since it shares the machine's
# display sockets but sees none of the first run's lock files.
#
#   display-test.sh SOURCE_DIR
set -u
cd "$1"
source scripts/common.sh
unset DISPLAY
start_display || { echo "FAIL: the first display did not start"; exit 1; }
first=$DISPLAY
xdpyinfo -display "$first" >/dev/null 2>&1 || { echo "FAIL: no server on $first"; exit 1; }

# A private /tmp needs a mount namespace; without the right to make one there is
# nothing to check here.
if ! unshare -m true 2>/dev/null; then
  echo "SKIP: cannot make a mount namespace"
  exit 77
fi
second=$(unshare -m bash -c '
  mount -t tmpfs tmpfs /tmp || exit 3
  source scripts/common.sh
  unset DISPLAY
  start_display 2>/dev/null || exit 1
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || exit 2
  echo "$DISPLAY"
  run_cleanup
  trap - EXIT')
status=$?
[ $status -ne 3 ] || { echo "SKIP: cannot mount a private /tmp"; exit 77; }
[ $status -eq 0 ] || { echo "FAIL: the second display (private /tmp) did not start (status $status)"; exit 1; }
[ "$second" != "$first" ] || { echo "FAIL: both runs took $first"; exit 1; }
echo "displays $first and $second"
