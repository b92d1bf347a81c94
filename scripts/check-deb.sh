#!/usr/bin/env bash
# Builds the .deb of a configured Linux build, unpacks it into a scratch folder (never into
# the machine) and checks it as a user's system would see it: its files, the desktop's own
# validators, lintian, and the unpacked programs talking to each other on loopback.
# Usage: check-deb.sh BUILD_DIR SCRATCH_DIR PROGRAM...   (the programs the build makes, and
#        python:FILE for the module for Python and its extension's file name)
set -euo pipefail
. "$(dirname "$0")/x11-driver.sh"

build=$(realpath "${1:?usage: check-deb.sh BUILD_DIR SCRATCH_DIR PROGRAM...}")
work=${2:?usage: check-deb.sh BUILD_DIR SCRATCH_DIR PROGRAM...}
shift 2
programs=()
python_module=
for item in "$@"; do
    case $item in
        python:*) python_module=${item#python:} ;;
        *) programs+=("$item") ;;
    esac
done
python_dir=usr/lib/python3/dist-packages/roxu
app_id=org.example.halvorn.RoxuPanel
icon_sizes=(16 32 48 64 128 256)
robot_address=127.0.60.1
robot_port=21002
wait_seconds=60

failures=0
fail() {
    echo "check-deb: $*" >&2
    failures=$((failures + 1))
}
has_program() {
    local p
    for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done
    return 1
}

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "check-deb: cpack failed" >&2; exit 1; }
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "check-deb: expected one .deb in $work" >&2; exit 1; }
deb=${debs[0]}
echo "check-deb: $(basename "$deb"), $(stat -c %s "$deb") bytes"
root=$work/root
dpkg-deb -x "$deb" "$root"

# The files a user gets, no more and no fewer.
doc_dir=usr/share/doc/roxu-panel
source_dir=$(cd "$(dirname "$0")/.." && pwd)
expected=("$doc_dir/copyright" "$doc_dir/changelog.gz")
routines=()
for file in "$source_dir"/examples/routines/*; do
    routines+=("$doc_dir/examples/routines/$(basename "$file")")
done
expected+=("${routines[@]}")
for program in "${programs[@]}"; do
    expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
if [ -n "$python_module" ]; then
    for file in "$source_dir"/examples/*.py; do
        expected+=("$doc_dir/examples/$(basename "$file")")
    done
    for file in "$python_module" __init__.py __init__.pyi _errors.py _sim.py py.typed; do
        expected+=("$python_dir/$file")
    done
fi
if has_program roxu-panel; then
    expected+=("usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml")
    for size in "${icon_sizes[@]}"; do
        expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    done
fi
diff <(printf '%s\n' "${expected[@]}" | sort) \
     <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files.diff" ||
    { fail "the package's files differ from the expected list (< expected, > packaged):"
      cat "$work/files.diff" >&2; }

for program in "${programs[@]}"; do
    [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
    # A manual page that man cannot lay out without complaint reads badly in a terminal.
    page=$root/usr/share/man/man1/$program.1.gz
    if [ -f "$page" ]; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
        [ -z "$warnings" ] || fail "the manual page of $program: $warnings"
    fi
done

if has_program roxu-panel; then
    desktop=$root/usr/share/applications/$app_id.desktop
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $(basename "$desktop")"
    # The menu entry must start the packaged program and find the packaged icon.
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the menu entry runs '$exec_line', which the package lacks"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    for size in "${icon_sizes[@]}"; do
        png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [[ $(file -b "$png" 2>/dev/null) == "PNG image data, $size x $size,"* ]] ||
            fail "no ${size}x${size} PNG named '$icon' in the icon theme"
    done
    appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
        fail "appstreamcli rejects the metainfo"
    # The tree as a software centre reads it: the metainfo, the desktop entry it launches.
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"
fi

# lintian: errors fail; warnings and notes are printed for whoever reads the log.
lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' |
    tee "$work/lintian.log" || true
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

# The unpacked programs on loopback: the robot asked for its model as the panel asks
# first, then the panel itself on a display of its own, through to its control panel.
sim_pid=
panel_pid=
X11_DRIVER_XVFB_PID=
cleanup() {
    local pid
    for pid in "$panel_pid" "$sim_pid" "$X11_DRIVER_XVFB_PID"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
run_panel() {
    start_private_display "$work" || return 1
    export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
    unset WAYLAND_DISPLAY
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # A throwaway profile that remembers the robot's address, so Enter connects at once.
    local settings="$work/profile/Halvorn Example/roxu-panel.conf"
    mkdir -p "$(dirname "$settings")"
    printf '[Settings]\nIPADDR=%s\n' "$robot_address" >"$settings"
    XDG_CONFIG_HOME=$work/profile "$root/usr/bin/roxu-panel" >"$work/panel.log" 2>&1 &
    panel_pid=$!
    local dialog panel
    dialog=$(find_window "$panel_pid" "$ADDRESS_DIALOG_TITLE" "$wait_seconds")
    [ -n "$dialog" ] || { fail "the unpacked panel showed no address dialog: $(cat "$work/panel.log")"; return; }
    press_key "$dialog" Return
    panel=$(find_window "$panel_pid" "$CONTROL_PANEL_TITLE" "$wait_seconds")
    [ -n "$panel" ] || { fail "the unpacked panel did not connect to the unpacked roxu-sim"; return; }
    # One status question shows the panel's timer running against the robot.
    for _ in $(seq $((wait_seconds * 4))); do
        grep -q '^PRINT:%d:Batt_Rest$' "$work/sim.log" && break
        sleep 0.25
    done
    grep -q '^PRINT:%d:Batt_Rest$' "$work/sim.log" || fail "the unpacked panel asked no status"
    quit_panel "$panel"
    if wait_for_exit "$panel_pid" "$wait_seconds"; then
        panel_pid=
    else
        fail "the unpacked panel did not end on Quit"
    fi
    grep -qx "IPADDR=$robot_address" "$settings" || fail "the unpacked panel did not remember the address"
}

# The unpacked roxu against the unpacked robot: always with -a, so that nothing falls back
# to a remembered or the default address.
run_roxu() {
    local roxu=("$root/usr/bin/roxu" -a "$robot_address") value status
    value=$(XDG_CONFIG_HOME=$work/roxu-profile timeout "$wait_seconds" "${roxu[@]}" query Batt_Rest 2>&1) ||
        fail "roxu query ended with status $?: $value"
    [[ "$value" =~ ^[0-9]+$ ]] || fail "roxu query Batt_Rest printed '$value', not a battery level"
    status=$(XDG_CONFIG_HOME=$work/roxu-profile timeout "$wait_seconds" "${roxu[@]}" status 2>&1) ||
        fail "roxu status ended with status $?: $status"
    [[ "$status" == *battery=* ]] || fail "roxu status printed '$status'"
    # The packaged example routines pass the packaged roxu's check.
    local routine out
    for routine in "${routines[@]}"; do
        out=$(XDG_CONFIG_HOME=$work/roxu-profile timeout "$wait_seconds" "${roxu[@]}" run --dry-run \
              "$root/$routine" 2>&1) || fail "roxu run --dry-run $routine ended with status $?: $out"
    done
}

# The unpacked module under Debian's python3, from nowhere but the package, against the
# unpacked robot.
run_python() {
    local out
    out=$(cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages PYTHONNOUSERSITE=1 \
          PYTHONDONTWRITEBYTECODE=1 timeout "$wait_seconds" /usr/bin/python3 -I -c '
import sys
sys.path.insert(0, sys.argv[1])
import roxu
assert roxu.__file__.startswith(sys.argv[1]), roxu.__file__
with roxu.Robot(sys.argv[2]) as robot:
    print(robot.status().battery)
' "$root/usr/lib/python3/dist-packages" "$robot_address" 2>&1) ||
        fail "import roxu from the package failed: $out"
    [[ "$out" =~ ^[0-9]+$ ]] || fail "the packaged module read the battery as '$out'"
}

if has_program roxu-sim; then
    "$root/usr/bin/roxu-sim" "$robot_address" --exit-after-seconds 200 >"$work/sim.log" 2>&1 &
    sim_pid=$!
    if wait_for_listening "$work/sim.log"; then
        answer=$(
            exec 3<>"/dev/tcp/$robot_address/$robot_port"
            printf 'PRINT:%%d:RoxuType\0' >&3
            # The echo and the value, each ending in a NUL.
            timeout 10 head -c 20 <&3 | tr '\0' '|'
        )
        [ "$answer" = "PRINT:%d:RoxuType|7|" ] ||
            fail "the unpacked roxu-sim answered the model query with '$answer'"
        has_program roxu && run_roxu
        [ -n "$python_module" ] && run_python
        has_program roxu-panel && run_panel
    else
        fail "the unpacked roxu-sim did not start listening: $(cat "$work/sim.log")"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "check-deb: $failures check(s) failed" >&2
    exit 1
fi
echo "check-deb: all checks passed"
