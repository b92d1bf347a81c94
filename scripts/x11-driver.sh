# Shell functions for the scripts that run the real programs on a display of their own and
# press their keys as a user would. Source it.
. "$(dirname "${BASH_SOURCE[0]}")/run-common.sh" # wait_for_listening

# The captions of the panel's address dialog and of its control panel.
ADDRESS_DIALOG_TITLE="Enter ROXU's IP Address"
CONTROL_PANEL_TITLE="ROXU VMB-7 Action Player"

# Starts an Xvfb on a free display number, for this script alone; sets DISPLAY and
# X11_DRIVER_XVFB_PID (the caller ends that process). WORK is a scratch folder.
start_private_display() {
    local work=$1 fd number
    mkfifo "$work/display"
    exec {fd}<>"$work/display"
    Xvfb -displayfd "$fd" -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
    X11_DRIVER_XVFB_PID=$!
    if ! read -r -t 30 -u "$fd" number; then
        echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
        return 1
    fi
    exec {fd}<&-
    export DISPLAY=":$number"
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

