#!/usr/bin/env bash
# roxu.exe scan and remember under wine against roxu-sim on a loopback /24: the same robots
# as on Linux, and the remembered address written where the panel reads it, in the registry.
# Usage: wine-scan.sh ROXU_EXE ROXU_SIM NETWORK (NETWORK as A.B.C, a /24 no other test uses)
set -euo pipefail
roxu=$1 sim=$2 net=$3
# shellcheck source=roxu-exe-common.sh
. "$(dirname "$0")/roxu-exe-common.sh"

# The robots by the last number of their address: each one's log.
logs=()
start() { # last number, then roxu-sim's switches
    start_robot "$net.$1" "${@:2}"
    logs[$1]=$sim_log
}
start 5
start 200
start 9 --model 3
start 31 --silent

stored() { wine reg query "$windows_settings_key" /v IPADDR 2>/dev/null | tr -d '\r' | awk '$1 == "IPADDR" {print $2 " " $3}'; }
wine reg delete "$windows_settings_key" /f >/dev/null 2>&1 || true

run scan "$net.0/24"
[ "$rc" = 0 ] || fail "scan ended with $rc: $(cat "$work/err.txt")"
expected="$net.5  ROXU VMB-7  battery 87%
$net.9  other model 3
$net.200  ROXU VMB-7  battery 87%"
[ "$(cat "$work/out.txt")" = "$expected" ] || fail "scan printed: $(cat "$work/out.txt")"
[ ! -s "$work/err.txt" ] || fail "scan said: $(cat "$work/err.txt")"
for last in 5 200; do
    [ "$(grep -v '^#' "${logs[$last]}" | tr '\n' ' ')" = "PRINT:%d:RoxuType PRINT:%d:Batt_Rest " ] ||
        fail "$net.$last received: $(cat "${logs[$last]}")"
done
for last in 9 31; do
    [ "$(grep -v '^#' "${logs[$last]}" | tr '\n' ' ')" = "PRINT:%d:RoxuType " ] ||
        fail "$net.$last received: $(cat "${logs[$last]}")"
done

run scan "$net.0/24" --json
[ "$rc" = 0 ] || fail "scan --json ended with $rc"
python3 -c 'import json, sys; l = json.load(open(sys.argv[1])); assert [h["model"] for h in l] == [7, 3, 7], l' \
    "$work/out.txt" || fail "scan --json printed: $(cat "$work/out.txt")"

run scan "$net.0/24" --remember
[ "$rc" = 0 ] || fail "scan --remember with two robots ended with $rc"
grep -q 'nothing remembered' "$work/err.txt" || fail "two robots said: $(cat "$work/err.txt")"
[ -z "$(stored)" ] || fail "two robots stored $(stored)"

run scan "$net.0/25" --remember
[ "$rc" = 0 ] || fail "scan --remember ended with $rc: $(cat "$work/err.txt")"
[ "$(stored)" = "REG_SZ $net.5" ] || fail "the registry holds: $(wine reg query "$windows_settings_key" 2>&1)"
run remember
[ "$(cat "$work/out.txt")" = "$net.5" ] || fail "remember printed: $(cat "$work/out.txt")"

run remember "$net.256"
[ "$rc" = 2 ] || fail "a bad address ended with $rc"
[ "$(cat "$work/err.txt")" = "roxu: $net.256: the fourth number: Please enter an integer between 0 and 255." ] ||
    fail "a bad address said: $(cat "$work/err.txt")"
run remember "$net.200"
[ "$rc" = 0 ] || fail "remember ended with $rc"
[ "$(stored)" = "REG_SZ $net.200" ] || fail "remember left: $(wine reg query "$windows_settings_key" 2>&1)"

run scan 127.0.0.0/16
[ "$rc" = 2 ] || fail "a /16 without --force ended with $rc"
wine reg delete "$windows_settings_key" /f >/dev/null 2>&1 || true
exit "$failed"
