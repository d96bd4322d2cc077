#!/bin/bash
# Runs a command on a virtual X server of its own: Xvfb (scripts/install-deps.sh
# installs it) on a display number it picks itself, the command with DISPLAY
# pointing there and Qt's X11 platform (xcb). The server ends with the
# command, whose exit code this script returns.
#
#   scripts/with-xvfb.sh COMMAND [ARG...]
set -euo pipefail

(($#)) || { echo "usage: scripts/with-xvfb.sh COMMAND [ARG...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 1; }

XDIR=$(mktemp -d)
XPID=
finish() {
    local rc=$?
    if [[ -n $XPID ]]; then
        kill -TERM "$XPID" 2>/dev/null || true
        wait "$XPID" 2>/dev/null || true
    fi
    rm -rf "$XDIR"
    exit "$rc"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: the server takes the first free display and writes its number
# once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$XDIR/display" 2>"$XDIR/xvfb.log" &
XPID=$!
for ((i = 0; i < 200; i++)); do
    [[ -s $XDIR/display ]] && break
    kill -0 "$XPID" 2>/dev/null || break
    sleep 0.05
done
if [[ ! -s $XDIR/display ]]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$XDIR/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n 1 "$XDIR/display")
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
echo "with-xvfb: Xvfb on $DISPLAY"
"$@"
