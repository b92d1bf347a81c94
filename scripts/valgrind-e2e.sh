#!/usr/bin/env bash
# Runs roxu-panel under valgrind memcheck against roxu-sim, on a virtual display inside a
# private network namespace, and presses its keys as a user would, so the run ends by itself.
# Exit status 0 only when the panel connected and memcheck found no error.
# Usage: valgrind-e2e.sh [BUILD_DIR]   (default build/default)
set -euo pipefail

build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
sim="$build/sim/roxu-sim"
panel="$build/app/roxu-panel"
suppressions="$here/valgrind-e2e.supp"
. "$here/x11-driver.sh"
robot_address=127.0.0.1
settings_company="Halvorn Example"
# Under valgrind Qt starts slowly; each wait below has its own bound, the whole run too.
window_wait_seconds=120
run_limit_seconds=600
# How long the control panel runs, polling the robot, before Quit.
panel_seconds=${PANEL_SECONDS:-5}
# Memcheck's status for "errors found", apart from the panel's own status.
valgrind_error_status=99

for program in "$sim" "$panel"; do
    if [ ! -x "$program" ]; then
        echo "valgrind-e2e: $program is missing; build first (make build)" >&2
        exit 1
    fi
done
for tool in valgrind Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "valgrind-e2e: $tool is missing; run scripts/setup.sh" >&2
        exit 1
    fi
done

if [ "${ROXU_IN_NETNS:-}" != 1 ]; then
    exec "$here/in-netns.sh" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/roxu-valgrind.XXXXXX")
X11_DRIVER_XVFB_PID=
sim_pid=
panel_pid=
stop() {
    local pid=$1
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
cleanup() {
    stop "$panel_pid"
    stop "$sim_pid"
    stop "$X11_DRIVER_XVFB_PID"
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

start_private_display "$work"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No session bus: otherwise the bus library forks a launcher from inside the panel.
export DBUS_SESSION_BUS_ADDRESS=disabled:

# A throwaway profile that remembers the simulator's address, so Enter connects at once.
mkdir -p "$work/profile/$settings_company"
printf '[Settings]\nIPADDR=%s\n' "$robot_address" \
    >"$work/profile/$settings_company/$(basename "$panel").conf"

"$sim" "$robot_address" --exit-after-seconds "$run_limit_seconds" >"$work/sim.log" 2>&1 &
sim_pid=$!
if ! wait_for_listening "$work/sim.log"; then
    echo "valgrind-e2e: roxu-sim did not start" >&2
    cat "$work/sim.log" >&2
    exit 1
fi

XDG_CONFIG_HOME="$work/profile" timeout "$run_limit_seconds" \
    valgrind --tool=memcheck --error-exitcode="$valgrind_error_status" \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --track-origins=yes --num-callers=30 --suppressions="$suppressions" \
    --log-file="$work/valgrind.log" "$panel" &
panel_pid=$!

# The address dialog: its focus starts on Connect, so Enter connects to the address shown.
dialog=$(find_window "$panel_pid" "$ADDRESS_DIALOG_TITLE" "$window_wait_seconds")
if [ -z "$dialog" ]; then
    echo "valgrind-e2e: the address dialog did not appear" >&2
    exit 1
fi
press_key "$dialog" Return

# The control panel, once connected; its only way out is Quit. A panel that never appears
# means the flow ended on its own after connecting.
control_panel=$(find_window "$panel_pid" "$CONTROL_PANEL_TITLE" "$window_wait_seconds")
if [ -n "$control_panel" ]; then
    # The focus starts in the action list, where Enter presses the default button, Stop;
    # then a few status ticks run under memcheck before quitting.
    press_key "$control_panel" Return
    sleep "$panel_seconds"
    echo "valgrind-e2e: control panel open for ${panel_seconds}s, pressing Quit"
    quit_panel "$control_panel"
else
    echo "valgrind-e2e: no control panel; the run ended after connecting"
fi

panel_status=0
wait "$panel_pid" || panel_status=$?
panel_pid=

echo "valgrind-e2e: the robot received $(grep -vc '^#' "$work/sim.log" || true) commands," \
    "$(grep -c '^PRINT:%d:' "$work/sim.log" || true) of them queries"
echo "== valgrind summary"
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed:' \
    "$work/valgrind.log" | sed 's/^==[0-9]*== *//'
status=0
if [ "$panel_status" = "$valgrind_error_status" ]; then
    echo "valgrind-e2e: memcheck found errors:" >&2
    cat "$work/valgrind.log" >&2
    status=1
elif [ "$panel_status" != 0 ]; then
    echo "valgrind-e2e: roxu-panel ended with status $panel_status" >&2
    tail -n 40 "$work/valgrind.log" >&2
    status=1
fi
if ! grep -q '^PRINT:%d:RoxuType$' "$work/sim.log"; then
    echo "valgrind-e2e: the panel never asked the robot for its model" >&2
    status=1
fi
if [ -n "$control_panel" ] && ! grep -q '^PLAY:ACTION:STOP_WALK$' "$work/sim.log"; then
    echo "valgrind-e2e: Enter in the control panel sent no stop" >&2
    status=1
fi
if ! grep -q "^IPADDR=$robot_address\$" "$work/profile/$settings_company/$(basename "$panel").conf"; then
    echo "valgrind-e2e: the panel did not remember the address it connected to" >&2
    status=1
fi
if [ -n "${VALGRIND_LOG:-}" ]; then cp "$work/valgrind.log" "$VALGRIND_LOG"; fi
exit "$status"
