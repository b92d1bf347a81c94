#!/usr/bin/env bash
# roxu.exe scan under wine: a /24 with two robots and a host that never answers, its wall time
# less wine's own start (roxu.exe --version) against the time each address is given.
# Usage: wine-scan-bench.sh ROXU_EXE ROXU_SIM NETWORK (NETWORK as A.B.C, a /24 no test uses)
set -euo pipefail
roxu=$1 sim=$2 net=$3
runs=3 timeout_ms=1000
[ -x "$sim" ] || { echo "wine-scan-bench: no roxu-sim at $sim; build the native tree first" >&2; exit 1; }
# shellcheck source=../../scripts/run-common.sh
. "$(dirname "$0")/../../scripts/run-common.sh"
trap stop_sims EXIT
for host in "5" "200" "31 --silent"; do
    set -- $host
    start_sim "$sim" "$net.$1" --exit-after-seconds 120 "${@:2}"
done
# Median wall time in ms of a command run $runs times.
median_ms() {
    local times=() start
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 </dev/null || true
        times+=($(( ($(date +%s%N) - start) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
start_ms=$(median_ms wine "$roxu" --version)
scan_ms=$(median_ms wine "$roxu" scan "$net.0/24" --timeout "$timeout_ms")
echo "roxu.exe scan of a /24 (2 robots, a silent host) under wine, median of $runs:"
echo "  wall time $scan_ms ms, wine's start (roxu.exe --version) $start_ms ms, $timeout_ms ms per address"
awk -v s="$scan_ms" -v b="$start_ms" -v t="$timeout_ms" \
    'BEGIN { printf "  ratio %.3f (aim: at most 1.3)\n", (s - b) / t }'
