# What make run and make run-windows share; sourced by their scripts, not run on its own.

# Runs the calling script again inside a private network namespace with only loopback, where
# nothing but loopback is reachable whatever address is typed in; not for a display reached
# over TCP (ssh forwarding), which is not reachable from there. Usage: enter_private_network "$0" "$@"
enter_private_network() {
    [ "${ROXU_RUN_INNER:-}" = 1 ] && return 0
    local scripts netns=1
    scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    case "${DISPLAY:-}" in
        *?:*) netns=0 ;;
    esac
    if [ "$netns" = 1 ] && "$scripts/in-netns.sh" true 2>/dev/null; then
        exec "$scripts/in-netns.sh" env ROXU_RUN_INNER=1 "$@"
    fi
    echo "$(basename "$1" .sh): no private network namespace here; running on the machine's own network" >&2
}

# Starts roxu-sim (SIM) on ADDRESS in the background; its process id in sim_pid. Fails when it
# does not stay up. Usage: start_sim SIM ADDRESS
sim_pid=
start_sim() {
    "$1" "$2" &
    sim_pid=$!
    sleep 0.3
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "roxu-sim did not start" >&2
        sim_pid=
        return 1
    fi
}

# Ends the roxu-sim that start_sim started, if any.
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
