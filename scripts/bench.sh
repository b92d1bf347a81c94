#!/usr/bin/env bash
# Runs every benchmark once, in a private network namespace, without a display (offscreen);
# each prints its own figures against its baseline. BENCH_STATUS_SECONDS shortens the CPU run.
# Start-up is measured a second time on an X display with a window manager, as users run it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
if [ "${ROXU_IN_NETNS:-}" != 1 ]; then exec scripts/in-netns.sh "$0" "$@"; fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
run() {
    echo "== $*"
    "$build/bench/$@"
}
run bench_link_query
run bench_roxu
run bench_troupe
run bench_routine
echo "== serve_bench (roxu serve and its page in headless Chromium)"
/usr/bin/python3 bench/serve_bench.py "$build"
if [ -x "$build/cli/roxu" ] && command -v mosquitto_sub >/dev/null; then
    echo "== mqtt_bench (roxu mqtt through a mosquitto broker)"
    /usr/bin/python3 bench/mqtt_bench.py "$build"
fi
if [ -d "$build/python/roxu" ]; then
    echo "== python_bench (the roxu module against roxu status, and import roxu)"
    /usr/bin/python3 bench/python_bench.py "$build"
fi
run startup_bench
echo "== startup_bench on Xvfb with openbox (xcb)"
QT_QPA_PLATFORM=xcb scripts/with-wm.sh "$build/bench/startup_bench"
run bench_action_list
run bench_panel_click
run bench_panel_memory
run bench_status_cpu "${BENCH_STATUS_SECONDS:-60}"
# The Windows program under wine, when its cross build is there: a ctest test of its own
# (label "bench"), so that it gets the same throw-away wine prefix as the tests.
if [ -f build/win32/CTestTestfile.cmake ]; then
    echo "== win32_bench (under wine)"
    scripts/wine-ctest.sh build/win32 -L bench -V | sed -n 's/^[0-9]*: \([^T].*\)$/\1/p'
fi
