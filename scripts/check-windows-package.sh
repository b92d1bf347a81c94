#!/usr/bin/env bash
# Checks the Windows packages as a user meets them, under wine in a prefix of its own: the
# zip's contents; the installer run silently puts the programs and the Start-menu shortcut
# in place and registers its uninstaller; the installed panel starts, shows its address
# dialog and ends on Escape; the simulated-robot entry starts roxu-sim.exe and the panel,
# whose address dialog offers the simulator (Enter connects), Quit ends both, and the
# remembered address stays as it was; the phone's entry serves the page for the remembered
# robot on every interface; the uninstaller run silently takes the programs, the
# shortcuts and its registration away and leaves the user's remembered address alone.
# Usage: check-windows-package.sh ZIP SETUP SCRATCH_DIR PROGRAM...  (roxu-panel first)
set -euo pipefail
. "$(dirname "$0")/x11-driver.sh"

usage="usage: check-windows-package.sh ZIP SETUP SCRATCH_DIR PROGRAM..."
zip=$(realpath "${1:?$usage}")
setup=$(realpath "${2:?$usage}")
work=${3:?$usage}
shift 3
programs=("$@")
product="ROXU Control Panel"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\roxu-panel'
remembered=127.0.60.9
wait_seconds=60

failures=0
fail() {
    echo "check-windows-package: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

# The zip: the programs and the README, nothing else, and the programs are Windows ones.
expected=$(printf '%s.exe\n' "${programs[@]}"; echo README.txt)
actual=$(unzip -Z1 "$zip")
[ "$(sort <<<"$expected")" = "$(sort <<<"$actual")" ] ||
    fail "the zip holds [$(echo $actual)], expected [$(echo $expected)]"
unzip -q "$zip" -d "$work/zip"
for program in "${programs[@]}"; do
    [[ $(file -b "$work/zip/$program.exe") == "PE32 executable"* ]] ||
        fail "$program.exe in the zip is not a 32-bit Windows program"
done
bare_lines=$(grep -cv $'\r$' "$work/zip/README.txt" || true)
[ "$bare_lines" = 0 ] || fail "README.txt has $bare_lines line(s) without the CR LF line end of Windows"

# A display, a wine prefix and a home of our own, so that nothing of this run reaches the
# user's desktop (wine would turn the shortcut into a menu entry there) or other tests.
X11_DRIVER_XVFB_PID=
panel_pid=
cleanup() {
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ -n "$X11_DRIVER_XVFB_PID" ] && kill "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
start_private_display "$work"
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME
make_wine_prefix "$work/prefix" "winemenubuilder.exe=d"
wine_unmanaged_windows

# Where the user's folders lie in this prefix, as Unix paths.
windows_folder() {
    winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null
}
local_appdata=$(windows_folder LOCALAPPDATA)
appdata=$(windows_folder APPDATA)
install_dir="$local_appdata/Programs/$product"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/$product.lnk"
sim_shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/$product (simulated robot).lnk"
phone_shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/ROXU on your phone.lnk"
with_sim=0
[[ " ${programs[*]} " == *" roxu-sim "* ]] && with_sim=1
with_cli=0
[[ " ${programs[*]} " == *" roxu "* ]] && with_cli=1

# The processes of this prefix whose command line matches PATTERN, one "pid command" a line:
# other tests run the same programs side by side, in prefixes of their own.
prefix_processes() {
    local pid
    for pid in $(pgrep -f "$1" || true); do
        # A process may end between pgrep and the look at it.
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
            grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)"
        fi
    done
    return 0
}

reg_value() {   # KEY NAME: the value's data, or nothing when it is missing
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# A remembered address from an earlier use of the panel, before anything is installed.
wine reg add "$windows_settings_key" /v IPADDR /t REG_SZ /d "$remembered" /f >/dev/null 2>&1

wine "$setup" /S >"$work/setup.log" 2>&1 || fail "the installer ended with status $?"
wineserver -w
for program in "${programs[@]}"; do
    cmp -s "$install_dir/$program.exe" "$work/zip/$program.exe" ||
        fail "the installer did not put the zip's $program.exe in $install_dir"
done
[ -f "$install_dir/README.txt" ] || fail "the installer left out README.txt"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller in $install_dir"
if [ -f "$shortcut" ]; then
    # The shortcut starts the installed panel and takes its icon from it; a .lnk holds
    # those paths in UTF-16 or in the ANSI code page.
    { strings -a -el "$shortcut"; strings -a "$shortcut"; } | grep 'roxu-panel\.exe' >/dev/null ||
        fail "the Start-menu shortcut does not name roxu-panel.exe"
else
    fail "no Start-menu shortcut at $shortcut"
fi
if [ "$with_sim" = 1 ]; then
    if [ -f "$sim_shortcut" ]; then
        { strings -a -el "$sim_shortcut"; strings -a "$sim_shortcut"; } |
            grep -e '--panel roxu-panel\.exe' >/dev/null ||
            fail "the simulated-robot shortcut does not start the panel from roxu-sim"
    else
        fail "no simulated-robot shortcut at $sim_shortcut"
    fi
fi
if [ "$with_cli" = 1 ]; then
    if [ -f "$phone_shortcut" ]; then
        { strings -a -el "$phone_shortcut"; strings -a "$phone_shortcut"; } |
            grep 'roxu-phone\.cmd' >/dev/null ||
            fail "the phone's shortcut does not start roxu-phone.cmd"
    else
        fail "no Start-menu entry for the phone at $phone_shortcut"
    fi
    bare_lines=$(grep -cv $'\r$' "$install_dir/roxu-phone.cmd" || true)
    [ "$bare_lines" = 0 ] || fail "roxu-phone.cmd has $bare_lines line(s) without CR LF"
fi
uninstall_string=$(reg_value "$uninstall_key" UninstallString)
[[ "$uninstall_string" == *'\uninstall.exe"' ]] ||
    fail "the uninstaller is not registered for the user (UninstallString '$uninstall_string')"
[ "$(reg_value "$uninstall_key" DisplayName)" = "$product" ] ||
    fail "the registered uninstaller lacks its display name"

# The installed panel: its address dialog comes up, and Escape ends the program.
wine "$install_dir/roxu-panel.exe" >"$work/panel.log" 2>&1 &
panel_pid=$!
dialog=$(find_window "$panel_pid" "$ADDRESS_DIALOG_TITLE" "$wait_seconds")
if [ -n "$dialog" ]; then
    press_key "$dialog" Escape
    if wait_for_exit "$panel_pid" "$wait_seconds"; then
        panel_pid=
    else
        fail "the installed panel did not end on Escape in its address dialog"
    fi
else
    fail "the installed panel showed no address dialog"
fi
wineserver -w

# The simulated-robot entry, opened as the Start menu opens it: the address dialog offers
# the simulator's address (nothing else listens here, and the remembered address has no
# robot), Enter connects, Quit ends the panel and with it the simulator.
if [ "$with_sim" = 1 ] && [ -f "$sim_shortcut" ]; then
    # wine's start returns once the target runs: the simulator's own process is watched.
    wine start /unix "$sim_shortcut" >"$work/sim-entry.log" 2>&1 || fail "start of the entry failed"
    for _ in $(seq $((wait_seconds * 4))); do
        panel_pid=$(prefix_processes 'roxu-sim\.exe' | head -n 1 | cut -d' ' -f1)
        [ -n "$panel_pid" ] && break
        sleep 0.25
    done
    dialog=
    [ -n "$panel_pid" ] && dialog=$(find_window "$panel_pid" "$ADDRESS_DIALOG_TITLE" "$wait_seconds")
    if [ -z "$panel_pid" ]; then
        fail "the simulated-robot entry started no roxu-sim.exe"
    elif [ -z "$dialog" ]; then
        fail "the simulated-robot entry showed no address dialog"
    else
        press_key "$dialog" Return
        window=$(find_window "$panel_pid" "$CONTROL_PANEL_TITLE" "$wait_seconds")
        if [ -z "$window" ]; then
            fail "Enter in the simulated-robot entry's address dialog did not connect"
        else
            quit_panel "$window" wine
            if wait_for_exit "$panel_pid" "$wait_seconds"; then
                panel_pid=
            else
                fail "Quit in the simulated-robot entry's panel did not end the simulator"
            fi
        fi
    fi
    wineserver -w
    left=$(prefix_processes 'roxu-(sim|panel)\.exe')
    [ -z "$left" ] || fail "still running after Quit: $left"
    [ "$(reg_value "$windows_settings_key" IPADDR)" = "$remembered" ] ||
        fail "the simulated-robot entry changed the remembered address"
fi

# The phone's entry, opened as the Start menu opens it: roxu.exe serves the page on every
# interface for the remembered robot, here the installed simulator on that address, and the
# page answers on loopback; then the console and the simulator are closed.
if [ "$with_cli" = 1 ] && [ "$with_sim" = 1 ] && [ -f "$phone_shortcut" ]; then
    wine "$install_dir/roxu-sim.exe" "$remembered" --exit-after-seconds 120 >"$work/phone-sim.log" 2>&1 &
    wine start /unix "$phone_shortcut" >"$work/phone-entry.log" 2>&1 || fail "start of the phone's entry failed"
    serving=
    for _ in $(seq $((wait_seconds * 4))); do
        serving=$(prefix_processes 'roxu\.exe' | grep -e ' serve ' | head -n 1 || true)
        [ -n "$serving" ] && curl -s -o /dev/null --max-time 5 http://127.0.0.1:21080/ && break
        sleep 0.25
    done
    if [ -z "$serving" ]; then
        fail "the phone's entry started no roxu.exe serve"
    else
        [[ "$serving" == *" -a $remembered serve --listen 0.0.0.0:21080 "* ]] ||
            fail "the phone's entry started: $serving"
        page=$(curl -s --max-time 10 -w '%{http_code}' -o "$work/phone-page.html" http://127.0.0.1:21080/ || true)
        [ "$page" = 200 ] && grep -q '<html' "$work/phone-page.html" ||
            fail "the phone's entry served no page on 127.0.0.1:21080 (status $page)"
    fi
    for pid in $(prefix_processes 'roxu(-sim)?\.exe|cmd\.exe|conhost\.exe' | cut -d' ' -f1); do
        kill "$pid" 2>/dev/null || true
    done
    wineserver -w
    [ "$(reg_value "$windows_settings_key" IPADDR)" = "$remembered" ] ||
        fail "the phone's entry changed the remembered address"
fi

# The uninstaller copies itself away and returns at once; wait for the files to go.
wine "$install_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
for _ in $(seq $((wait_seconds * 4))); do
    [ -e "$install_dir" ] || break
    sleep 0.25
done
wineserver -w
[ -e "$install_dir" ] && fail "the uninstaller left $install_dir: $(ls -A "$install_dir" | tr '\n' ' ')"
[ -e "$shortcut" ] && fail "the uninstaller left the Start-menu shortcut"
[ -e "$sim_shortcut" ] && fail "the uninstaller left the simulated-robot shortcut"
[ -e "$phone_shortcut" ] && fail "the uninstaller left the phone's entry"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller left its registration"
[ "$(reg_value "$windows_settings_key" IPADDR)" = "$remembered" ] ||
    fail "the remembered address did not survive the uninstaller"

if [ "$failures" -gt 0 ]; then
    echo "check-windows-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-windows-package: all checks passed"
