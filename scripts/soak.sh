#!/usr/bin/env bash
# The long soak: connect, poll, command and Quit cycles against roxu-sim for SOAK_MINUTES
# (default 31), with the open descriptors and the heap in use printed after every cycle.
# The whole output goes to build/soak.log; the run ends by itself when the time is up.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${SOAK_MINUTES:-31}
log=build/soak.log
cmake --preset default >/dev/null
cmake --build --preset default --target soak_tests
echo "soak: ${minutes} minutes; full output in $log"
# The time bound ends the cycles; the cycle count is only there as a second bound.
status=0
QT_QPA_PLATFORM=offscreen ROXU_SOAK_SECONDS=$((minutes * 60)) ROXU_SOAK_CYCLES=1000000 \
    ROXU_SOAK_WARMUP=20 timeout $((minutes * 60 + 300)) \
    scripts/in-netns.sh build/default/tests/e2e/soak_tests >"$log" 2>&1 || status=$?
# Every 100th cycle on screen, and the verdict.
grep -E '^soak: (cycle +[0-9]*00 |up to|[0-9]+ cycles measured)|^(PASS|FAIL|Totals)|Loc:' "$log" || true
exit $status
