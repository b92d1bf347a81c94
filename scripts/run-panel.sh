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

. "$here/run-common.sh"
enter_private_network "$0" "$@"

profile=$(mktemp -d "${TMPDIR:-/tmp}/roxu-run.XXXXXX")
cleanup() {
    stop_sims
    rm -rf "$profile"
}
trap cleanup EXIT
trap "exit 130" INT TERM

mkdir -p "$profile/$settings_company"
printf '[Settings]\nIPADDR=%s\n' "$robot_address" >"$profile/$settings_company/$(basename "$panel").conf"

# roxu-sim prints every command it receives: here, as the panel sends them.
sim_echo=1
start_sim "$sim" "$robot_address"

status=0
XDG_CONFIG_HOME="$profile" "$panel" || status=$?
exit "$status"
