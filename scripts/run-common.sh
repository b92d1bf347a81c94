# What make run, make run-windows and the scripts that run the programs under test share;
# sourced by them, not run on its own.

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

# Waits up to five seconds for roxu-sim, logging to LOG, to say that it listens; with PID,
# fails as soon as that process has ended. Usage: wait_for_listening LOG [PID]
wait_for_listening() {
    for _ in $(seq 50); do
        grep -q '^# listening' "$1" 2>/dev/null && return 0
        [ -n "${2:-}" ] && ! kill -0 "$2" 2>/dev/null && return 1
        sleep 0.1
    done
    return 1
}

# Starts roxu-sim (SIM) on ADDRESS in the background with roxu-sim's switches, if any; its log
# in a fresh file named in sim_log (with sim_echo=1 on this terminal too), its process id in
# sim_pid. Fails when it does not say that it listens. Each call starts one more; stop_sims
# ends them all. Usage: start_sim SIM ADDRESS [SWITCH...]
sim_echo=0
sim_pid=
sim_log=
sim_pids=()
sim_logs=()
start_sim() {
    sim_log=$(mktemp "${TMPDIR:-/tmp}/roxu-sim-log.XXXXXX")
    sim_logs+=("$sim_log")
    if [ "$sim_echo" = 1 ]; then
        "$@" > >(tee "$sim_log") &
    else
        "$@" >"$sim_log" &
    fi
    sim_pid=$!
    sim_pids+=("$sim_pid")
    if ! wait_for_listening "$sim_log" "$sim_pid"; then
        echo "roxu-sim did not start on $2" >&2
        stop_sims
        return 1
    fi
}

# Ends every roxu-sim that start_sim started and removes their logs.
stop_sims() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ ${#sim_logs[@]} = 0 ] || rm -f "${sim_logs[@]}"
    sim_pids=() sim_logs=() sim_pid= sim_log=
}

# The panel's remembered address in a Windows user's registry.
windows_settings_key='HKCU\Software\Halvorn Example\roxu-panel\Settings'

# Makes a wine prefix for our Windows programs in DIR (an empty or missing folder) and
# exports what wine needs to use it: 32-bit, quiet, no Mono or Gecko installer prompts and
# the overrides given, wine's own fonts linked in before wineboot (a prefix whose fonts change
# after wineboot draws some texts blank until wine has settled its font cache).
# Usage: make_wine_prefix DIR [MORE_DLL_OVERRIDES]
make_wine_prefix() {
    local scripts
    scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=${2:+;$2}"
    export WINEPREFIX=$1
    mkdir -p "$WINEPREFIX"
    "$scripts/wine-fonts.sh"
    wineboot -i >/dev/null 2>&1
    wineserver -w
}

# Lets wine's windows close at once on a display without a window manager, where each
# closing would otherwise wait for one: the X11 driver manages no window.
wine_unmanaged_windows() {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
}
