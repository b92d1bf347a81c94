#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb) with a window manager (openbox) running, as a
# user's desktop has one; for the tests of what the windows ask of the manager.
# Usage: with-wm.sh COMMAND [ARGS...]; the command's exit status is the script's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11-driver.sh
. "$here/x11-driver.sh"

# The display's scratch files, and the manager's settings and caches, out of the user's home.
work=$(mktemp -d "${TMPDIR:-/tmp}/roxu-wm.XXXXXX")
X11_DRIVER_XVFB_PID=
wm_pid=
cleanup() {
    local pid
    for pid in $wm_pid $X11_DRIVER_XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

start_private_display "$work"
HOME="$work" XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work" openbox --sm-disable \
    >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for_window_manager "$wm_pid" "$work/openbox.log"

status=0
"$@" || status=$?
exit "$status"
