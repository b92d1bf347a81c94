#!/usr/bin/env bash
# roxu.exe under wine with three roxu-sims at once on loopback: a routine on all three in the
# same order, status lines by name from a troupe file, and a robot of another model.
# Usage: wine-troupe.sh ROXU_EXE ROXU_SIM NETWORK   (NETWORK: the first three numbers, a.b.c)
set -euo pipefail
roxu=$1 sim=$2 network=$3
# shellcheck source=roxu-exe-common.sh
. "$(dirname "$0")/roxu-exe-common.sh"

# Robots 1 to 3 are model 7, robot 4 a model 3; robot n's log in logs[n].
logs=()
for n in 1 2 3 4; do
    model=7
    [ "$n" = 4 ] && model=3
    start_robot "$network.$n" --model "$model"
    logs[$n]=$sim_log
done

# What robot n received, queries left out.
commands() { grep -v -e '^#' -e '^PRINT:' "${logs[$1]}" || true; }
all="$network.1,$network.2,$network.3"

routine=$(winepath -w "$work/routine.txt" 2>/dev/null)
printf '# a dance for three\r\nsend stand\r\nwait idle 10000\r\nsend fwd\r\nsleep 300\r\nsend stop\r\nplay L_PHUMAN.M_GREET.S_HI.stand\r\nwait idle 10000\r\nquery Batt_Rest\r\nsend sit\r\n' \
    >"$work/routine.txt"
run -a "$all" run "$routine"
[ "$rc" = 0 ] || fail "run ended with $rc: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" = 9 ] || fail "run printed: $(cat "$work/out.txt")"
grep -Eqx "step 8, line 9: query Batt_Rest: $network.1=[0-9]+, $network.2=[0-9]+, $network.3=[0-9]+" \
    "$work/out.txt" || fail "the query printed: $(cat "$work/out.txt")"
expected='PLAY:ACTION:STAND
PLAY:ACTION:WALK:0:10000
PLAY:ACTION:STOP_WALK
PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand
PLAY:ACTION:SIT'
for n in 1 2 3; do
    for _ in $(seq 100); do [ "$(commands $n)" = "$expected" ] && break; sleep 0.05; done
    [ "$(commands $n)" = "$expected" ] || fail "robot $n received: $(commands $n)"
done

printf '# the class\n%s rex\n%s   # no name\n%s bella\n' "$network.1" "$network.2" "$network.3" \
    >"$work/class.troupe"
run --troupe "$(winepath -w "$work/class.troupe" 2>/dev/null)" status
[ "$rc" = 0 ] || fail "status ended with $rc: $(cat "$work/err.txt")"
labels=$(cut -d: -f1 "$work/out.txt" | tr '\n' ' ')
[ "$labels" = "rex $network.2 bella " ] || fail "status printed: $(cat "$work/out.txt")"

before=$(for n in 1 2 3 4; do commands $n; done | wc -l)
run -a "$all,$network.4" send fwd
[ "$rc" = 1 ] || fail "a robot of model 3 among four: send ended with $rc"
grep -q "^roxu: $network.4: answered model 3, not a VMB-7$" "$work/err.txt" ||
    fail "a robot of model 3 among four said: $(cat "$work/err.txt")"
after=$(for n in 1 2 3 4; do commands $n; done | wc -l)
[ "$before" = "$after" ] || fail "a command went out although one robot failed its check"

run -a "$network.1,$network.1" status
[ "$rc" = 2 ] || fail "a robot given twice: status ended with $rc"

exit $failed
