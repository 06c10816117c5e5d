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
    exit 1
}

step() { echo "-- $*"; }

# wait_window REGEX [SECONDS]: prints the id of the first visible window whose name matches.
wait_window() {
    local regex=$1 limit=${2:-20} i id
    for ((i = 0; i < limit * 10; i++)); do
        id=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null | tail -n 1)
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# wait_gone REGEX [SECONDS]
wait_gone() {
    local regex=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 10; i++)); do
        xdotool search --onlyvisible --name "$regex" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# wait_exit PID [SECONDS]: waits for a background process; prints its exit code.
wait_exit() {
    local pid=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo $?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; sleep 0.3; }

keys() {
    xdotool key --clearmodifiers "$@"
    sleep 0.3
}

# start_session [WIDTHxHEIGHT]: a free display with Xvfb and openbox; sets DISPLAY and HOME.
start_session() {
    local size=${1:-1600x1000} n
    DISPLAY_NUM=
    for n in $(seq 70 99); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { DISPLAY_NUM=$n; break; }
    done
    [[ -n $DISPLAY_NUM ]] || fail "no free X display"
    export DISPLAY=:$DISPLAY_NUM
    Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
    HOME=$WORK/home openbox >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    sleep 0.5
    export HOME=$WORK/home QT_QPA_PLATFORM=xcb LANG=C.UTF-8
    mkdir -p "$HOME"
}
