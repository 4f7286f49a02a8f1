#!/bin/sh
# A virtual display of its own (the server picks a free number, so checks running side by side
# never share one), a session bus of its own (the accessibility bus is started on it when the
# program asks), and the check.
set -u
here=$(dirname "$0")
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"${XVFB_LOG:-$work/xvfb.log}" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "the virtual display did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
rc=0
dbus-run-session -- /usr/bin/python3 "$here/window_check.py" "$@" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "the check failed ($rc) on display $DISPLAY; the display server said:" >&2
  cat "${XVFB_LOG:-$work/xvfb.log}" >&2
fi
exit "$rc"
