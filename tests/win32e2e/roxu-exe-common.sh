# What the tests of roxu.exe under wine against the native roxu-sim share; sourced by them
# once they have set roxu (the .exe) and sim (roxu-sim), not run on its own. The wine prefix
# is the one scripts/wine-ctest.sh made for the run.
# shellcheck source=../../scripts/run-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/run-common.sh"

test_name=$(basename "$0" .sh)
if [ ! -x "$sim" ]; then
    echo "$test_name: no roxu-sim at $sim; build the native tree first (make test-native)" >&2
    exit 1
fi
work=$(mktemp -d)
finish() {
    stop_sims
    rm -rf "$work"
}
trap finish EXIT

failed=0
fail() {
    echo "$test_name: $*" >&2
    failed=1
}

# Starts a roxu-sim on ADDRESS with roxu-sim's switches, one that ends by itself should this
# script not end it; its log in sim_log. Usage: start_robot ADDRESS [SWITCH...]
start_robot() {
    start_sim "$sim" "$@" --exit-after-seconds 120
}

# Runs roxu.exe; its status in rc, its output and its errors in $work/out.txt and
# $work/err.txt, without the console's carriage returns.
run() {
    rc=0
    wine "$roxu" "$@" >"$work/out" 2>"$work/err" </dev/null || rc=$?
    tr -d '\r' <"$work/out" >"$work/out.txt"
    tr -d '\r' <"$work/err" >"$work/err.txt"
}
