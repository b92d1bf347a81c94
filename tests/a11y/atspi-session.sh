#!/usr/bin/env bash
# Runs a command as a screen reader's session would see the desktop: a private X server, a
# private session bus and an accessibility bus on it, all ending with the command.
# Usage: atspi-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail

if [ "${ROXU_ATSPI_STAGE:-}" = "" ]; then
    # A display of its own, never the user's: the test's windows must not reach a desktop.
    exec env -u DISPLAY -u WAYLAND_DISPLAY ROXU_ATSPI_STAGE=display \
        xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
if [ "$ROXU_ATSPI_STAGE" = display ]; then
    exec env ROXU_ATSPI_STAGE=bus dbus-run-session -- "$0" "$@"
fi

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "atspi-session: $launcher is missing (at-spi2-core)" >&2; exit 2; }
runtime=$(mktemp -d "${TMPDIR:-/tmp}/roxu-atspi.XXXXXX")
export XDG_RUNTIME_DIR="$runtime"
"$launcher" --launch-immediately &
launcher_pid=$!
finish() {
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    rm -rf "$runtime"
}
trap finish EXIT
# Qt joins the accessibility bus even where no screen reader has asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
"$@" || status=$?
exit "$status"
