#!/usr/bin/env bash
# Runs a command as a screen reader's session would see the desktop: a private X server, a
# private session bus and an accessibility bus on it, all ending with the command.
# Usage: atspi-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)

launcher=/usr/libexec/at-spi-bus-launcher
if [ "${ROXU_ATSPI_BUS:-}" = "" ]; then
    [ -x "$launcher" ] || { echo "atspi-session: $launcher is missing (at-spi2-core)" >&2; exit 2; }
    # shellcheck source=../../scripts/x11-driver.sh
    . "$scripts/x11-driver.sh"
    work=$(mktemp -d "${TMPDIR:-/tmp}/roxu-atspi.XXXXXX")
    X11_DRIVER_XVFB_PID=
    finish() {
        if [ -n "$X11_DRIVER_XVFB_PID" ]; then
            kill "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
            wait "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
        fi
        rm -rf "$work"
    }
    trap finish EXIT
    # A display of its own, never the user's: the test's windows must not reach a desktop.
    unset WAYLAND_DISPLAY
    start_private_display "$work"
    status=0
    XDG_RUNTIME_DIR="$work" ROXU_ATSPI_BUS=$DISPLAY dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi
# Inside the session, on the display the outer part started and nothing else.
if [ "${DISPLAY:-}" != "$ROXU_ATSPI_BUS" ]; then
    echo "atspi-session: started on display '${DISPLAY:-}', not on its own ($ROXU_ATSPI_BUS)" >&2
    exit 2
fi

# On the private session bus: the accessibility bus, found through it by every program.
"$launcher" --launch-immediately &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true' EXIT
# Qt joins the accessibility bus even where no screen reader has asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
"$@" || status=$?
exit "$status"
