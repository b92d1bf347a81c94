#!/usr/bin/env bash
# roxu scan --remember, then the real panel on a display of its own: its address dialog offers
# the robot that the scan found, and Enter connects to it.
# Usage: panel-remembered.sh ROXU ROXU_PANEL ROXU_SIM NETWORK (NETWORK as A.B.C, a free /24)
set -euo pipefail
roxu=$1 panel=$2 sim=$3 net=$4
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
# shellcheck source=../../scripts/x11-driver.sh
. "$here/x11-driver.sh"
work=$(mktemp -d)
X11_DRIVER_XVFB_PID= sim_pid= panel_pid=
cleanup() {
    local pid
    for pid in $panel_pid $sim_pid $X11_DRIVER_XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "panel-remembered: $*" >&2; exit 1; }
wait_seconds=30

"$sim" "$net.5" --exit-after-seconds 120 >"$work/sim.log" &
sim_pid=$!
wait_for_listening "$work/sim.log" || fail "roxu-sim did not start"

export XDG_CONFIG_HOME=$work/profile
settings="$XDG_CONFIG_HOME/Halvorn Example/roxu-panel.conf"
"$roxu" scan "$net.0/24" --remember >"$work/scan.out" 2>"$work/scan.err" ||
    fail "scan --remember ended with $?: $(cat "$work/scan.err")"
# Only a stored robot address lets the panel go on: Enter must never send it elsewhere.
[ "$(cat "$settings")" = "$(printf '[Settings]\nIPADDR=%s' "$net.5")" ] ||
    fail "scan --remember stored: $(cat "$settings" 2>&1)"
grep -c '^# connected' "$work/sim.log" >"$work/connections.before"

start_private_display "$work"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$panel" >"$work/panel.log" 2>&1 &
panel_pid=$!
dialog=$(find_window "$panel_pid" "$ADDRESS_DIALOG_TITLE" "$wait_seconds")
[ -n "$dialog" ] || fail "the panel showed no address dialog: $(cat "$work/panel.log")"
press_key "$dialog" Return
window=$(find_window "$panel_pid" "$CONTROL_PANEL_TITLE" "$wait_seconds")
[ -n "$window" ] || fail "the panel did not connect to the address the scan remembered"
[ "$(grep -c '^# connected' "$work/sim.log")" -gt "$(cat "$work/connections.before")" ] ||
    fail "the robot at $net.5 saw no connection from the panel"
quit_panel "$window"
wait_for_exit "$panel_pid" "$wait_seconds" || fail "the panel did not end on Quit"
panel_pid=
grep -qx "IPADDR=$net.5" "$settings" || fail "the panel changed the remembered address"
echo "panel-remembered: the panel offered $net.5, as roxu scan --remember stored it"
