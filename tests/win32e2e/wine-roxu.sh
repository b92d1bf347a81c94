#!/usr/bin/env bash
# roxu.exe under wine against roxu-sim on loopback: status, send, run, and nobody there.
# Usage: wine-roxu.sh ROXU_EXE ROXU_SIM ADDRESS
set -euo pipefail
roxu=$1 sim=$2 address=$3
nobody=${address%.*}.$(( ${address##*.} + 1 ))
# shellcheck source=roxu-exe-common.sh
. "$(dirname "$0")/roxu-exe-common.sh"

start_robot "$address"
robot_log=$sim_log
commands() { grep -v '^#' "$robot_log" || true; }

run -a "$address" status
[ "$rc" = 0 ] || fail "status ended with $rc: $(cat "$work/err.txt")"
grep -Eqx 'battery=[0-9]+% busy=(yes|no) ball=(yes|no) bone=(yes|no) distance=-?[0-9]+mm cliff=-?[0-9]+mm' \
    "$work/out.txt" || fail "status printed: $(cat "$work/out.txt")"
[ "$(wc -l <"$work/out.txt")" = 1 ] || fail "status printed more than one line"
[ ! -s "$work/err.txt" ] || fail "status wrote to stderr: $(cat "$work/err.txt")"
expected='PRINT:%d:RoxuType
PRINT:%d:Batt_Rest
PRINT:%d:Wait
PRINT:%d:Pink_Ball
PRINT:%d:ROXUNE
PRINT:%d:Distance
PRINT:%d:Distance_Cliff'
[ "$(commands)" = "$expected" ] || fail "the robot received: $(commands)"

ROXU_ADDRESS=$address run send fwd look up-right stop
[ "$rc" = 0 ] || fail "send ended with $rc: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] && [ ! -s "$work/err.txt" ] || fail "send printed something"
expected="$expected
PRINT:%d:RoxuType
PLAY:ACTION:WALK:0:10000
PLAY:ACTION:MOVE.HEAD.FAST:-60:45
PLAY:ACTION:STOP_WALK"
for _ in $(seq 100); do [ "$(commands)" = "$expected" ] && break; sleep 0.05; done
[ "$(commands)" = "$expected" ] || fail "after send the robot received: $(commands)"

# Without -a or ROXU_ADDRESS: the panel's remembered address, from the registry, read as the
# panel reads it (whatever follows the fourth number is ignored); roxu never writes it.
wine reg add "$windows_settings_key" /v IPADDR /t REG_SZ /d "$address, the robot" /f >/dev/null 2>&1
run query Batt_Rest
[ "$rc" = 0 ] || fail "query from the remembered address ended with $rc: $(cat "$work/err.txt")"
grep -Eqx '[0-9]+' "$work/out.txt" || fail "query printed: $(cat "$work/out.txt")"
wine reg query "$windows_settings_key" /v IPADDR 2>/dev/null | tr -d '\r' | grep -q "IPADDR.*REG_SZ.*$address, the robot" ||
    fail "the remembered address changed: $(wine reg query "$windows_settings_key" 2>&1)"
wine reg delete "$windows_settings_key" /f >/dev/null 2>&1

# A reader that leaves early ends the watch quietly.
rc=0
(set -o pipefail; wine "$roxu" -a "$address" status --watch 0.1 2>"$work/err" </dev/null |
    head -2 >"$work/out") || rc=$?
[ "$rc" = 0 ] || fail "a watch whose reader left ended with $rc"
[ "$(wc -l <"$work/out")" = 2 ] || fail "the watch gave head: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "a watch whose reader left said: $(cat "$work/err")"

# A routine from a file, given by its Windows name: its commands in order; a wait that runs
# out on a walking robot stops the walk; a bad routine is refused before anything is sent.
since() { commands | tail -n +$(( $1 + 1 )); }
routine=$(winepath -w "$work/routine.txt" 2>/dev/null)
printf 'send fwd\r\nsleep 200\r\nsend stop # done\r\nplay L_PHUMAN.M_GREET.S_HI.stand\r\nwait idle 10000\r\n' \
    >"$work/routine.txt"
before=$(commands | wc -l)
run -a "$address" run "$routine"
[ "$rc" = 0 ] || fail "run ended with $rc: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" = 5 ] || fail "run printed: $(cat "$work/out.txt")"
grep -q '^step 5, line 5: wait idle 10000: idle after [0-9]* ms$' "$work/out.txt" ||
    fail "run's wait printed: $(cat "$work/out.txt")"
for _ in $(seq 100); do since "$before" | grep -q Wait && break; sleep 0.05; done
[ "$(since "$before" | grep -v '^PRINT:%d:Wait$' | tr '\n' ' ')" = "PRINT:%d:RoxuType \
PLAY:ACTION:WALK:0:10000 PLAY:ACTION:STOP_WALK PLAY ACTION L_PHUMAN.M_GREET.S_HI.stand " ] ||
    fail "after run the robot received: $(since "$before")"

printf 'send fwd\nwait idle 400\nsend sit\n' >"$work/routine.txt"
before=$(commands | wc -l)
run -a "$address" run "$routine"
[ "$rc" = 3 ] || fail "a wait that ran out ended with $rc"
grep -q ':2: wait idle 400: still busy after [0-9]* ms; the run stops here$' "$work/err.txt" ||
    fail "a wait that ran out said: $(cat "$work/err.txt")"
for _ in $(seq 100); do [ "$(since "$before" | tail -1)" = PLAY:ACTION:STOP_WALK ] && break; sleep 0.05; done
[ "$(since "$before" | tail -1)" = PLAY:ACTION:STOP_WALK ] ||
    fail "a wait that ran out left: $(since "$before")"
since "$before" | grep -q PLAY:ACTION:SIT && fail "the run went on after its wait ran out"

printf 'send stand\nplay L_CONTACT.M_FRONT.S_HOLD.sit\n' >"$work/routine.txt"
before=$(grep -c '^# connected' "$robot_log")
run -a "$address" run "$routine"
[ "$rc" = 2 ] || fail "a sit action after stand ended with $rc"
grep -q ':2: L_CONTACT.M_FRONT.S_HOLD.sit starts from SIT, not from STAND (from line 1)$' "$work/err.txt" ||
    fail "a sit action after stand said: $(cat "$work/err.txt")"
[ "$(grep -c '^# connected' "$robot_log")" = "$before" ] || fail "a bad routine connected"

run -a "$nobody" status
[ "$rc" = 1 ] || fail "status with nobody there ended with $rc"
grep -qx "roxu: $nobody: connection refused (is the robot on?)" "$work/err.txt" ||
    fail "nobody there said: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] || fail "nobody there printed: $(cat "$work/out.txt")"

run -a 1.2.3 status
[ "$rc" = 2 ] || fail "a malformed address ended with $rc"

# A host name, from the hosts file through Winsock's own lookup; nobody listens there.
run -a localhost status
[ "$rc" = 1 ] || fail "status at localhost ended with $rc: $(cat "$work/err.txt")"
[ "$(head -1 "$work/err.txt")" = "roxu: localhost is 127.0.0.1" ] ||
    fail "status at localhost said: $(cat "$work/err.txt")"

# The MQTT bridge is the Linux build's: roxu.exe says so and connects to nothing. (The page's
# server is in roxu.exe too: wine_serve_test.py.)
before=$(commands | wc -l)
run -a "$address" mqtt
[ "$rc" = 2 ] || fail "mqtt ended with $rc"
grep -q "mqtt is not in this build" "$work/err.txt" || fail "mqtt said: $(cat "$work/err.txt")"
[ "$(commands | wc -l)" = "$before" ] || fail "mqtt sent something"

exit "$failed"
