# An X session for driving the programs as a user does (sourced): Xvfb with a window manager, and
# the helpers to find windows, type keys and take screenshots.
# The caller sets ART (screenshot folder) and WORK (scratch folder, removed at exit) before
# sourcing; background processes added to PIDS are ended at exit.

PIDS=()

session_cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap session_cleanup EXIT

shot() { import -display "$DISPLAY" -window root "$ART/$1.png" 2>/dev/null; }

fail() {
    echo "E2E FAIL: $*" >&2
    shot failure
    echo "screenshot: $ART/failure.png" >&2
    cp "$WORK"/*.log "$ART/" 2>/dev/null  # the programs' and the session's output
    exit 1
}

step() { echo "-- $*"; }

# pixel X Y PNG: prints the colour at (X, Y) as "R,G,B".
pixel() { convert "$3" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }

# Every wait below polls for a condition until a deadline; the deadlines are generous, since a
# busy machine (or a sanitizer build) may be many times slower than an idle one.
E2E_WAIT=${E2E_WAIT:-60}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
wait_until() {
    local limit=$1 end
    shift
    end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

# visible_window REGEX: prints the id of the last visible window whose name matches.
visible_window() {
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1)
    [[ -n $id ]] && echo "$id"
}

# wait_window REGEX [SECONDS]: prints the id of a visible window whose name matches.
wait_window() {
    local regex=$1 limit=${2:-$E2E_WAIT} id
    wait_until "$limit" eval 'id=$(visible_window "$regex")' && echo "$id"
}

# wait_gone REGEX [SECONDS]
wait_gone() {
    local regex=$1 limit=${2:-$E2E_WAIT}
    wait_until "$limit" eval '! visible_window "$regex" >/dev/null'
}

# wait_exit PID [SECONDS]: waits for a background process of this shell to end and sets
# EXIT_CODE to its exit code; fails if it is still running after SECONDS. Call it directly, not
# in $( ): only the shell that started the process can collect its exit code.
wait_exit() {
    local pid=$1 limit=${2:-$E2E_WAIT}
    EXIT_CODE=
    wait_until "$limit" eval '! kill -0 "$pid" 2>/dev/null' || return 1
    wait "$pid"
    EXIT_CODE=$?
}

# is_active ID: whether the window is the one with the keyboard focus.
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# wait_active_other ID: waits until a window other than ID is the active one; prints its id.
wait_active_other() {
    local before=$1 id
    wait_until "$E2E_WAIT" eval 'id=$(xdotool getactivewindow 2>/dev/null) && [[ $id != "$before" ]]' &&
        echo "$id"
}

# focus ID: makes the window the active one and waits until it is. Keys sent afterwards reach it
# in order, so nothing needs to wait after them.
focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    wait_until "$E2E_WAIT" is_active "$1" || fail "window $1 did not become active"
}

keys() { xdotool key --clearmodifiers "$@"; }

# allowed_actions ID: the window manager's _NET_WM_ALLOWED_ACTIONS of the window, one a line.
allowed_actions() {
    xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed -n 's/^[^=]*= //p' | tr -d ' ' | tr ',' '\n'
}

# managed ID: whether the window manager has set the window's allowed actions (it offers close
# to every window it manages).
managed() { allowed_actions "$1" | grep -qx _NET_WM_ACTION_CLOSE; }

# expect_dialog_frame ID WHAT: the window manager offers neither minimise nor maximise.
expect_dialog_frame() {
    wait_until "$E2E_WAIT" managed "$1" || fail "$2: the window manager never managed it"
    local actions
    actions=$(allowed_actions "$1")
    ! grep -qx _NET_WM_ACTION_MINIMIZE <<<"$actions" || fail "$2 offers minimise"
    ! grep -qx '_NET_WM_ACTION_MAXIMIZE_\(HORZ\|VERT\)' <<<"$actions" || fail "$2 offers maximise"
}

# expect_fixed_frame ID WHAT: the window manager offers no resizing, and the window with its
# frame fills the screen (a session without panels: the free area is the whole screen).
expect_fixed_frame() {
    wait_until "$E2E_WAIT" managed "$1" || fail "$2: the window manager never managed it"
    ! allowed_actions "$1" | grep -qx _NET_WM_ACTION_RESIZE || fail "$2 offers resizing"
    wait_until "$E2E_WAIT" fills_screen "$1" ||
        fail "$2 does not fill the screen: $(xwininfo -id "$1" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
}

# fills_screen ID: whether the window and its frame (_NET_FRAME_EXTENTS) cover the screen exactly.
fills_screen() {
    local left right top bottom x y w h sw sh
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^[^=]*= //p' | tr -d ',')
    [[ -n $bottom ]] || return 1
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    read -r sw sh < <(xdotool getdisplaygeometry)
    ((x == left && y == top && w + left + right == sw && h + top + bottom == sh))
}

# wm_running: whether a window manager has claimed the screen.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_session [WIDTHxHEIGHT]: a free display with Xvfb and openbox; sets DISPLAY and HOME.
start_session() {
    local size=${1:-1600x1000}
    # The server takes a free display number itself (-displayfd), so sessions and other tests
    # running side by side never share one.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    wait_until "$E2E_WAIT" eval '[[ -s $WORK/display ]]' || fail "Xvfb did not start"
    DISPLAY_NUM=$(head -n 1 "$WORK/display")
    export DISPLAY=:$DISPLAY_NUM
    wait_until "$E2E_WAIT" eval 'xdpyinfo >/dev/null 2>&1' || fail "Xvfb did not answer"
    mkdir -p "$WORK/home"
    HOME=$WORK/home openbox >"$WORK/openbox.log" 2>&1 &
    local wm=$!
    PIDS+=($wm)
    wait_until "$E2E_WAIT" eval 'wm_running || ! kill -0 $wm 2>/dev/null'
    wm_running || fail "the window manager did not start: $(tail -n 3 "$WORK/openbox.log")"
    export HOME=$WORK/home QT_QPA_PLATFORM=xcb LANG=C.UTF-8
}

# open_builder_on FOLDER: starts Tarnwick from $BIN and opens FOLDER through Alt+O; sets TW (its
# process) and MAIN (its window).
open_builder_on() {
    "$BIN/Tarnwick" >"$WORK/tarnwick.log" 2>&1 &
    TW=$!
    PIDS+=($TW)
    MAIN=$(wait_window '^Halvern Tarnwick 2$') || fail "the builder window did not open"
    focus "$MAIN"
    keys alt+o
    local dlg
    dlg=$(wait_window '^Select Folder$') || fail "Alt+O opened no folder dialog"
    expect_dialog_frame "$dlg" "the folder dialog"
    focus "$dlg"
    xdotool type --delay 15 "$1"
    keys Return
    wait_gone '^Select Folder$' || fail "the folder dialog stayed open"
    focus "$MAIN"
}
