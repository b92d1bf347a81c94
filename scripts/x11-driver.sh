# Shell functions for the scripts that run the real programs on a display of their own and
# press their keys as a user would. Source it.
. "$(dirname "${BASH_SOURCE[0]}")/run-common.sh" # wait_for_listening

# The captions of the panel's address dialog and of its control panel.
ADDRESS_DIALOG_TITLE="Enter ROXU's IP Address"
CONTROL_PANEL_TITLE="ROXU VMB-7 Action Player"

# The display numbers that our scripts hand out, and a lock file for each in a folder that
# every run on this machine shares, whatever its network namespace: a script holds the lock of
# its number (flock) while its server runs. Xvfb -displayfd cannot pick the number: it asks
# only the network namespace it runs in, so every test run in a private one would get :0, and
# numbers would come back at once to the next test. From 100 up, clear of the desktops' own
# numbers; an X server started otherwise (xvfb-run) is told apart by Xvfb itself, which refuses
# a number whose /tmp/.X<n>-lock a running server holds.
X11_DRIVER_FIRST_DISPLAY=100
X11_DRIVER_DISPLAYS=900
X11_DRIVER_LOCKS=/tmp/roxu-displays
# How long a display, and a window manager on it, may take to come up on a loaded machine.
X11_DRIVER_READY_SECONDS=60

# Starts an Xvfb on a display of its own: a number that no other script holds, of this run
# or of any other on the machine. Sets DISPLAY and X11_DRIVER_XVFB_PID (the caller ends that
# process); returns once the display accepts a connection. The lock's descriptor stays open
# in this shell and in everything started after it, so that the number is not handed out
# again while any program that may still talk to the display runs. Fails, saying why and with
# no DISPLAY set, when it cannot.
# Usage: start_private_display WORK [SCREEN]; WORK is a scratch folder, SCREEN as Xvfb takes it.
start_private_display() {
    local work=$1 screen=${2:-1024x768x24} first tried status number fd
    # Whatever display this shell came with is never the test's.
    unset DISPLAY
    mkdir -m 1777 "$X11_DRIVER_LOCKS" 2>/dev/null || true
    if [ ! -d "$X11_DRIVER_LOCKS" ] || [ ! -w "$X11_DRIVER_LOCKS" ]; then
        echo "x11-driver: cannot use the display locks' folder $X11_DRIVER_LOCKS" >&2
        return 1
    fi
    first=$(_x11_driver_next_slot)
    for ((tried = 0; tried < X11_DRIVER_DISPLAYS; tried++)); do
        number=$((X11_DRIVER_FIRST_DISPLAY + (first + tried) % X11_DRIVER_DISPLAYS))
        [ -e "$X11_DRIVER_LOCKS/$number.lock" ] || : >>"$X11_DRIVER_LOCKS/$number.lock" 2>/dev/null || true
        exec {fd}<"$X11_DRIVER_LOCKS/$number.lock" || continue
        if ! flock -n "$fd"; then
            exec {fd}<&-
            continue
        fi
        status=0
        _x11_driver_start_xvfb "$work" "$number" "$screen" || status=$?
        if [ "$status" = 0 ]; then
            export DISPLAY=":$number"
            return 0
        fi
        exec {fd}<&-
        # 1: another X server, not one of ours, has this number; any other failure is final.
        [ "$status" = 1 ] || return 1
    done
    echo "x11-driver: no free display number in :$X11_DRIVER_FIRST_DISPLAY to" \
        ":$((X11_DRIVER_FIRST_DISPLAY + X11_DRIVER_DISPLAYS - 1))" >&2
    return 1
}

# Where the next search for a free number starts: one past where the last one started, so
# that a number just given back is not taken again at once.
_x11_driver_next_slot() {
    local fd slot=
    if exec {fd}>>"$X11_DRIVER_LOCKS/next" 2>/dev/null; then
        chmod a+rw "$X11_DRIVER_LOCKS/next" 2>/dev/null || true
        flock "$fd"
        read -r slot <"$X11_DRIVER_LOCKS/next" || true
        [[ $slot =~ ^[0-9]+$ ]] || slot=0
        echo $(((slot + 1) % X11_DRIVER_DISPLAYS)) >"$X11_DRIVER_LOCKS/next"
        exec {fd}>&-
    else
        slot=$RANDOM
    fi
    echo $((slot % X11_DRIVER_DISPLAYS))
}

# Starts Xvfb on display NUMBER and waits until it accepts a connection. Without a server
# reset when its last client leaves: a program connecting during a reset is turned away, and
# every probe before the first program arrives (xdotool, xprop) would start one.
# Returns 1 when another server holds the number, 2 on any other failure (said on stderr).
_x11_driver_start_xvfb() {
    local work=$1 number=$2 screen=$3 fifo fd ready='' deadline log
    fifo=$(mktemp -u "$work/display-$number.XXXXXX")
    log="$work/xvfb-$number.log"
    mkfifo "$fifo"
    exec {fd}<>"$fifo"
    rm -f "$fifo"
    # -displayfd with a number given: Xvfb writes it there once it listens.
    Xvfb ":$number" -displayfd "$fd" -noreset -nolisten tcp -screen 0 "$screen" >"$log" 2>&1 &
    X11_DRIVER_XVFB_PID=$!
    deadline=$((SECONDS + X11_DRIVER_READY_SECONDS))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if read -r -t 1 -u "$fd" ready; then
            break
        fi
        if ! kill -0 "$X11_DRIVER_XVFB_PID" 2>/dev/null; then
            wait "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
            X11_DRIVER_XVFB_PID=
            exec {fd}<&-
            if grep -q -e 'already active' -e 'server already running' "$log"; then
                return 1
            fi
            echo "x11-driver: Xvfb :$number ended at start: $(cat "$log")" >&2
            return 2
        fi
    done
    exec {fd}<&-
    if [ "$ready" != "$number" ]; then
        echo "x11-driver: Xvfb :$number did not say it listens (-displayfd) within" \
            "$X11_DRIVER_READY_SECONDS s: $(cat "$log")" >&2
        _x11_driver_stop_xvfb
        return 2
    fi
    while ! xdpyinfo -display ":$number" >/dev/null 2>&1; do
        if ! kill -0 "$X11_DRIVER_XVFB_PID" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            echo "x11-driver: the display :$number did not accept a connection (xdpyinfo)" \
                "within $X11_DRIVER_READY_SECONDS s: $(cat "$log")" >&2
            _x11_driver_stop_xvfb
            return 2
        fi
        sleep 0.1
    done
}

_x11_driver_stop_xvfb() {
    kill "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
    wait "$X11_DRIVER_XVFB_PID" 2>/dev/null || true
    X11_DRIVER_XVFB_PID=
}

# Waits until the window manager PID (started on this display) has taken the screen, which
# it announces with _NET_SUPPORTING_WM_CHECK on the root window; fails, saying so, when the
# manager ends first or does not announce itself in time. LOG is the manager's output.
# Usage: wait_for_window_manager PID LOG
wait_for_window_manager() {
    local pid=$1 log=$2 deadline=$((SECONDS + X11_DRIVER_READY_SECONDS)) check
    while :; do
        check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)
        [[ $check == *"window id"* ]] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "x11-driver: the window manager ended before it took $DISPLAY: $(cat "$log")" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "x11-driver: the window manager did not announce itself" \
                "(_NET_SUPPORTING_WM_CHECK on $DISPLAY) within $X11_DRIVER_READY_SECONDS s: $(cat "$log")" >&2
            return 1
        fi
        sleep 0.05
    done
}

# Waits up to SECONDS for a visible top-level window titled TITLE while process PID runs;
# prints its id, or nothing when it never came or the process ended first.
find_window() {
    local pid=$1 title=$2 seconds=$3 id
    for _ in $(seq $((seconds * 4))); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.25
    done
}

# Focuses a window and types KEY into it.
press_key() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
}

# Waits up to SECONDS for process PID to end; fails if it still runs.
wait_for_exit() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 4))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.25
    done
    ! kill -0 "$pid" 2>/dev/null
}

# wine on a display without a window manager draws each top-level window's frame inside its
# X window: this many pixels of border around the client area, and a caption above it.
WINE_FRAME_BORDER=3
WINE_FRAME_CAPTION=19

# Clicks Quit in the control panel: at the top right of the client area (template position
# 265,7, size 46x23 of 318x262 dialog units), in its middle. With "wine", the window is a
# wine one whose frame is drawn inside it.
quit_panel() {
    local window=$1 left=0 top=0 right=0 bottom=0 WINDOW WIDTH HEIGHT X Y SCREEN
    if [ "${2:-}" = wine ]; then
        left=$WINE_FRAME_BORDER right=$WINE_FRAME_BORDER bottom=$WINE_FRAME_BORDER
        top=$((WINE_FRAME_BORDER + WINE_FRAME_CAPTION))
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local width=$((WIDTH - left - right)) height=$((HEIGHT - top - bottom))
    xdotool mousemove --window "$window" "$((left + width * (265 * 2 + 46) / (318 * 2)))" \
        "$((top + height * (7 * 2 + 23) / (262 * 2)))" click 1
}

