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

. "$here/run-common.sh"
enter_private_network "$0" "$@"

shift $(($# < 2 ? $# : 2))

prefix=$(mktemp -d "${TMPDIR:-/tmp}/roxu-wine.XXXXXX")
cleanup() {
    stop_sims
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
trap "exit 130" INT TERM

echo "run-windows: making a wine prefix in $prefix"
make_wine_prefix "$prefix"
wine reg add "$windows_settings_key" /v IPADDR /t REG_SZ /d "$robot_address" /f >/dev/null 2>&1
wineserver -w

# roxu-sim prints every command it receives: here, as the panel sends them.
sim_echo=1
start_sim "$sim" "$robot_address"

status=0
wine "$panel" "$@" || status=$?
exit "$status"
