#!/usr/bin/env bash
# Tries the Windows program against the simulated robot: roxu-sim on 127.0.0.1, and
# roxu-panel.exe under wine in a throwaway wine prefix whose registry remembers 127.0.0.1, so
# Enter in the address dialog connects. The user's own wine prefix is never touched.
# Usage: run-windows.sh WIN32_BUILD_DIR LINUX_BUILD_DIR [the panel's arguments, -french]
set -euo pipefail

win_build=${1:-build/win32}
linux_build=${2:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
sim="$linux_build/sim/roxu-sim"
panel="$win_build/app/roxu-panel.exe"
robot_address=127.0.0.1
settings_key='HKCU\Software\Halvorn Example\roxu-panel\Settings'

for program in "$sim" "$panel"; do
    if [ ! -f "$program" ]; then
        echo "run-windows: $program is missing; build first (make run-windows builds it)" >&2
        exit 1
    fi
done
if [ -z "${DISPLAY:-}" ]; then
    echo "run-windows: no X display (DISPLAY) to open the panel on" >&2
    exit 1
fi

if [ "${ROXU_RUN_INNER:-}" != 1 ]; then
    # Inside a private network namespace nothing but loopback is reachable, whatever address
    # is typed in. A display reached over TCP (ssh forwarding) is not reachable from there.
    case "$DISPLAY" in
        *?:*) netns=0 ;;
        *) netns=1 ;;
    esac
    if [ "$netns" = 1 ] && "$here/in-netns.sh" true 2>/dev/null; then
        exec "$here/in-netns.sh" env ROXU_RUN_INNER=1 "$0" "$@"
    fi
    echo "run-windows: no private network namespace here; running on the machine's own network" >&2
fi

shift $(($# < 2 ? $# : 2))

export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/roxu-wine.XXXXXX")
export WINEPREFIX
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap "exit 130" INT TERM

echo "run-windows: making a wine prefix in $WINEPREFIX"
"$here/wine-fonts.sh"   # before wineboot, so that wine settles its font cache with them
wineboot -i >/dev/null 2>&1
wineserver -w
wine reg add "$settings_key" /v IPADDR /t REG_SZ /d "$robot_address" /f >/dev/null 2>&1
wineserver -w

"$sim" "$robot_address" &
sim_pid=$!
sleep 0.3
if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-windows: roxu-sim did not start" >&2
    sim_pid=
    exit 1
fi

status=0
wine "$panel" "$@" || status=$?
exit "$status"
