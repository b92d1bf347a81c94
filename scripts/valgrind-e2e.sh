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
robot_address=127.0.0.1
settings_company="Halvorn Example"
address_title="Enter ROXU's IP Address"
panel_title="ROXU VMB-7 Action Player"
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
xvfb_pid=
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
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# A display of our own: Xvfb picks a free number and writes it to the pipe.
mkfifo "$work/display"
exec {display_fd}<>"$work/display"
Xvfb -displayfd "$display_fd" -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || {
    echo "valgrind-e2e: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}
export DISPLAY=":$display_number"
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
for _ in $(seq 50); do
    grep -q '^# listening' "$work/sim.log" && break
    sleep 0.1
done
if ! grep -q '^# listening' "$work/sim.log"; then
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

# Waits for a top-level window with that title while the panel runs; its id, or nothing.
find_window() {
    local title=$1 id
    for _ in $(seq $((window_wait_seconds * 2))); do
        kill -0 "$panel_pid" 2>/dev/null || return 0
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.5
    done
}

# The address dialog: its focus starts on Connect, so Enter connects to the address shown.
dialog=$(find_window "$address_title")
if [ -z "$dialog" ]; then
    echo "valgrind-e2e: the address dialog did not appear" >&2
    exit 1
fi
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers Return

# The control panel, once connected. Its only way out is Quit, at the top right of the
# window (template position 265,7, size 46x23 of 318x262 dialog units): click its middle.
# A panel that never appears means the flow ended on its own after connecting.
quit_panel() {
    local window=$1 width height x y
    eval "$(xdotool getwindowgeometry --shell "$window")"
    width=$WIDTH
    height=$HEIGHT
    x=$((width * (265 * 2 + 46) / (318 * 2)))
    y=$((height * (7 * 2 + 23) / (262 * 2)))
    xdotool mousemove --window "$window" "$x" "$y" click 1
}
control_panel=$(find_window "$panel_title")
if [ -n "$control_panel" ]; then
    # The focus starts in the action list, where Enter presses the default button, Stop;
    # then a few status ticks run under memcheck before quitting.
    xdotool windowfocus --sync "$control_panel"
    xdotool key --clearmodifiers Return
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
