#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb) with a window manager (openbox) running, as a
# user's desktop has one; for the tests of what the windows ask of the manager.
# Usage: with-wm.sh COMMAND [ARGS...]; the command's exit status is the script's.
set -euo pipefail

if [ "${ROXU_WM_INNER:-}" != 1 ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" env ROXU_WM_INNER=1 "$0" "$@"
fi

# The manager's settings and caches stay out of the user's home.
home=$(mktemp -d "${TMPDIR:-/tmp}/roxu-wm.XXXXXX")
wm_pid=
cleanup() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" XDG_CONFIG_HOME="$home" XDG_CACHE_HOME="$home" openbox --sm-disable \
    >/dev/null 2>&1 &
wm_pid=$!
# The manager announces itself on the root window once it has taken the screen.
for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break
    fi
    sleep 0.025
done

status=0
"$@" || status=$?
exit "$status"
