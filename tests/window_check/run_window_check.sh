#!/bin/sh
# A virtual display (a free one), a session bus of its own (the accessibility bus is started on
# it when the program asks), and the check.
set -eu
here=$(dirname "$0")
exec xvfb-run -a -s "-screen 0 1366x768x24" \
  dbus-run-session -- /usr/bin/python3 "$here/window_check.py" "$@"
