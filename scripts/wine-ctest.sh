#!/usr/bin/env bash
# Runs the tests of a cross-built Windows tree under wine, in a wine prefix made for this run.
# Usage: scripts/wine-ctest.sh BUILD_DIR [more ctest arguments]
set -euo pipefail

build=${1:?usage: wine-ctest.sh BUILD_DIR [ctest arguments]}
shift
build=$(realpath "$build")
[ -f "$build/CTestTestfile.cmake" ] || { echo "wine-ctest: $build is not a configured build" >&2; exit 2; }

# wine wants a display even for console programs (wineboot opens windows); headless runs get
# a private X server that ends with this script.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$build" "$@"
fi

export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts
WINEPREFIX=$(mktemp -d "$build/wineprefix.XXXXXX")
export WINEPREFIX

finish() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap finish EXIT

start=$SECONDS
# The fonts go in first: a prefix whose fonts change after wineboot draws some texts blank
# (seen: list and combo box items) until wine has settled its font cache.
"$(dirname "$0")/wine-fonts.sh"
wineboot -i >/dev/null 2>&1
wineserver -w
echo "wine-ctest: prefix ready in $((SECONDS - start)) s"

# One server and one set of wine's own background processes for the whole run. The first
# program started brings those up; let a throw-away one do it, since they keep the output
# pipe of whoever started them open, and ctest would wait on that pipe.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null

# Now and then wine crashes a test program on its way out, after the test itself has passed
# (seen: "[  PASSED  ] 1 test." followed by a segmentation fault at exit). A failed test is run
# again, up to twice, so that such a crash of the emulator does not count as a failure; a test
# that really fails fails every time.
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${ROXU_WINE_JOBS:-8}" \
    --repeat until-pass:3 "$@" || status=$?
echo "wine-ctest: done in $((SECONDS - start)) s"
exit "$status"
