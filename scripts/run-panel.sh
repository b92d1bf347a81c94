#!/usr/bin/env bash
# Tries the panel against the simulated robot: roxu-sim on 127.0.0.1, and roxu-panel with a
# throwaway settings profile that remembers 127.0.0.1, so Enter in the address dialog connects.
# The user's own remembered address is never read or written. Usage: run-panel.sh BUILD_DIR
set -euo pipefail

build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
sim="$build/sim/roxu-sim"
panel="$build/app/roxu-panel"
robot_address=127.0.0.1
# QSettings keeps the panel's settings under the organisation, then the program's own name.
settings_company="Halvorn Example"

for program in "$sim" "$panel"; do
    if [ ! -x "$program" ]; then
        echo "run-panel: $program is missing; build first (make build)" >&2
        exit 1
    fi
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-panel: no display (DISPLAY or WAYLAND_DISPLAY) to open the panel on" >&2
    exit 1
fi

if [ "${ROXU_RUN_INNER:-}" != 1 ]; then
    # Inside a private network namespace nothing but loopback is reachable, whatever address
    # is typed in. A display reached over TCP (ssh forwarding) is not reachable from there.
    case "${DISPLAY:-}" in
        *?:*) netns=0 ;;
        *) netns=1 ;;
    esac
    if [ "$netns" = 1 ] && "$here/in-netns.sh" true 2>/dev/null; then
        exec "$here/in-netns.sh" env ROXU_RUN_INNER=1 "$0" "$@"
    fi
    echo "run-panel: no private network namespace here; running on the machine's own network" >&2
fi

profile=$(mktemp -d "${TMPDIR:-/tmp}/roxu-run.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$profile"
}
trap cleanup EXIT
trap "exit 130" INT TERM

mkdir -p "$profile/$settings_company"
printf '[Settings]\nIPADDR=%s\n' "$robot_address" >"$profile/$settings_company/$(basename "$panel").conf"

"$sim" "$robot_address" &
sim_pid=$!
sleep 0.3
if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-panel: roxu-sim did not start" >&2
    sim_pid=
    exit 1
fi

status=0
XDG_CONFIG_HOME="$profile" "$panel" || status=$?
exit "$status"
