# Message boxes above the windows that asked for them, and a photo name far longer than its label
# (sourced by e2e.sh after the player's steps): SHOW, WORK, BIN, MAKE_SHOW and the helpers (of
# session.sh and e2e-player.sh) are set.

# stacking_place ID: the window's place in the window manager's stacking order, bottom first.
stacking_place() {
    local want=$(($1)) place=0 id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //; s/,/ /g'); do
        if ((id == want)); then
            echo "$place"
            return 0
        fi
        place=$((place + 1))
    done
    return 1
}

# is_above UPPER LOWER: whether UPPER stands above LOWER in the stacking order now.
is_above() {
    local upper lower
    upper=$(stacking_place "$1") && lower=$(stacking_place "$2") && ((upper > lower))
}

# expect_above UPPER LOWER WHAT: UPPER comes to stand above LOWER in the stacking order (the
# window manager restacks a new window when it handles the program's request, not at once).
expect_above() {
    wait_until "$E2E_WAIT" is_above "$1" "$2" && return
    local upper lower
    upper=$(stacking_place "$1") || fail "$3: window $1 is not stacked"
    lower=$(stacking_place "$2") || fail "$3: window $2 is not stacked"
    fail "$3: the box (place $upper) is under the window (place $lower)"
}

# window_size ID: prints "WIDTH HEIGHT".
window_size() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$WIDTH $HEIGHT"
}

# click_at ID X Y: a left click at a point of the window.
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# answer_box ID: Return in a message box, which must then go.
answer_box() {
    focus "$1"
    keys Return
    wait_gone '^SlideShow v2\.2\.0$' || fail "the message box stayed"
}

boxes_above_the_player() {
    step "the selection list's box above the player"
    "$SHOW" >"$WORK/boxes.log" 2>&1 &
    local pl=$! win msg thumbs width height code
    PIDS+=($pl)
    win=$(wait_window '^Holiday\.exe - ') || fail "the slide show did not start"
    expect_title "$win" '^Holiday\.exe - \(1 of 5\) File: '
    focus "$win"
    keys Tab space Tab space  # mark the photo, then "Save Selection List"
    save_list_as "$WORK/out/above" "for the selection list"
    msg=$BOX
    shot box-above-player
    expect_above "$msg" "$win" "saved in the main window"
    answer_box "$msg"

    step "the thumbnail window's boxes above it"
    focus "$win"
    read -r width height < <(window_size "$win")
    click_at "$win" $((width - 165 - 78)) $((height - 53 + 26))  # "Thumbnail View"
    thumbs=$(wait_window '^Halvern Tarnwick$') || fail "no thumbnail window"
    read -r width height < <(window_size "$thumbs")
    # "Save Selection List" at the bar's left, 14 pixels in, 15 below the bar's top.
    click_at "$thumbs" 90 $((height - 53 + 27))
    msg=$(wait_window '^SlideShow v2\.2\.0$') || fail "no message with nothing selected"
    expect_dialog_frame "$msg" "the thumbnail window's box"
    expect_above "$msg" "$thumbs" "nothing selected in the thumbnail window"
    expect_above "$msg" "$win" "nothing selected, over the main window"
    answer_box "$msg"
    click_at "$thumbs" 160 90  # the first thumbnail
    click_at "$thumbs" 90 $((height - 53 + 27))
    save_list_as "$WORK/out/thumbs-list" "in the thumbnail window"
    msg=$BOX
    shot box-above-thumbnails
    expect_above "$msg" "$thumbs" "saved in the thumbnail window"
    expect_above "$msg" "$win" "saved in the thumbnail window, over the main window"
    answer_box "$msg"
    [[ -s $WORK/out/thumbs-list.bat ]] || fail "the thumbnail window saved no list"
    focus "$thumbs"
    keys Escape
    wait_exit "$pl" || fail "Esc did not end the slide show"
    code=$EXIT_CODE
    [[ $code -eq 0 ]] || fail "the slide show ended with $code"
}

long_name_keeps_the_arrows() {
    step "a 200-character name"
    local dir=$WORK/long i win width height pl code names=()
    mkdir -p "$dir"
    for i in 1 2 3; do
        names+=("$dir/$(printf "$i%.0s" $(seq 196)).jpg")
        convert rose: -resize 640x480! -modulate 100,100,$((60 * i)) "${names[-1]}"
    done
    "$MAKE_SHOW" "$WORK/out/Long.exe" "$BIN/Brindlecast.bin" "${names[@]}" ||
        fail "could not write the long-name slide show"
    chmod +x "$WORK/out/Long.exe"
    "$WORK/out/Long.exe" >"$WORK/long.log" 2>&1 &
    pl=$!
    PIDS+=($pl)
    win=$(wait_window '^Long\.exe - ') || fail "the long-name slide show did not start"
    expect_title "$win" '^Long\.exe - \(1 of 3\) File: 1{196}\.jpg$'
    focus "$win"
    shot long-name
    read -r width height < <(window_size "$win")
    local y=$((height - 53 + 26))
    # imgNext, imgPrev, imgLast, imgFirst at their design places in the bar.
    click_at "$win" 120 "$y"
    expect_title "$win" '^Long\.exe - \(2 of 3\) File: 2{196}\.jpg$'
    click_at "$win" 71 "$y"
    expect_title "$win" '^Long\.exe - \(1 of 3\) File: '
    click_at "$win" 159 "$y"
    expect_title "$win" '^Long\.exe - \(3 of 3\) File: 3{196}\.jpg$'
    click_at "$win" 32 "$y"
    expect_title "$win" '^Long\.exe - \(1 of 3\) File: '
    focus "$win"
    keys Escape
    wait_exit "$pl" || fail "Esc did not end the long-name slide show"
    code=$EXIT_CODE
    [[ $code -eq 0 ]] || fail "the long-name slide show ended with $code"
}

boxes_above_the_player
long_name_keeps_the_arrows
