#!/usr/bin/env bash
# Runs the tests of a cross-built Windows tree under wine, in a wine prefix made for this run.
# Usage: scripts/wine-ctest.sh BUILD_DIR [more ctest arguments]
set -euo pipefail

build=${1:?usage: wine-ctest.sh BUILD_DIR [ctest arguments]}
shift
build=$(realpath "$build")
[ -f "$build/CTestTestfile.cmake" ] || { echo "wine-ctest: $build is not a configured build" >&2; exit 2; }

. "$(dirname "$0")/run-common.sh"
. "$(dirname "$0")/x11-driver.sh"
prefix=$(mktemp -d "$build/wineprefix.XXXXXX")
display_work=$(mktemp -d "${TMPDIR:-/tmp}/roxu-wine-display.XXXXXX")
X11_DRIVER_XVFB_PID=

finish() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -n "$X11_DRIVER_XVFB_PID" ]; then
        kill "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
        wait "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$prefix" "$display_work"
}
trap finish EXIT

# wine wants a display even for console programs (wineboot opens windows): the run's tests
# share one X server of the run's own, never the display this script was started on, which
# may be a user's desktop or another run's. Tests that must have the screen or the focus to
# themselves run one at a time on it (RUN_SERIAL).
start_private_display "$display_work" 1280x1024x24

start=$SECONDS
make_wine_prefix "$prefix"
echo "wine-ctest: prefix ready in $((SECONDS - start)) s"

# One server and one set of wine's own background processes for the whole run. The first
# program started brings those up; let a throw-away one do it, since they keep the output
# pipe of whoever started them open, and ctest would wait on that pipe.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null

# A failure counts the first time, with one exception: now and then wine itself dies of a
# segmentation fault as a test program ends, after the program has printed GoogleTest's pass
# line (seen a few times in some thousands of runs, in programs that touch no socket; a fault
# of the program itself, at exit too, makes wine report an unhandled exception instead of
# dying). A test that failed exactly so, and only such a test, is run once more.
status=0
log="$build/Testing/wine-ctest.out"
mkdir -p "$build/Testing"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${ROXU_WINE_JOBS:-8}" \
    "$@" 2>&1 | tee "$log" || status=$?

# The failed tests, one "name<TAB>reason" a line, from ctest's summary.
failed() {
    sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (\([^()]*\))$/\1\t\2/p' "$log"
}
# True when the test's recorded output ends with GoogleTest's pass line.
passed_first() {
    awk -v name="$1" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { on = 1; next }
        on && $0 == "<end of output>" { exit }
        on && /^\[  PASSED  \] / { passed = 1 }
        on && /^\[  FAILED  \] / { passed = 0 }
        END { exit passed ? 0 : 1 }' "$build/Testing/Temporary/LastTest.log"
}
if [ "$status" -ne 0 ] && [ -n "$(failed)" ]; then
    again=()
    while IFS=$'\t' read -r name reason; do
        if [ "$reason" = SEGFAULT ] && passed_first "$name"; then
            again+=("$name")
        else
            again=()
            break
        fi
    done < <(failed)
    if [ "${#again[@]}" -gt 0 ]; then
        names=()
        for name in "${again[@]}"; do
            echo "wine-ctest: $name passed, then wine died of SIGSEGV at exit; running it once more"
            names+=("$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')")
        done
        pattern=$(IFS='|'; echo "^(${names[*]})\$")
        status=0
        ctest --test-dir "$build" --output-on-failure --timeout 300 -R "$pattern" || status=$?
    fi
fi
echo "wine-ctest: done in $((SECONDS - start)) s"
exit "$status"
