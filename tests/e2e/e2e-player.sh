# Player steps of e2e.sh (sourced): SHOW, FIRST, THIRD, LAST, WORK, BIN and the helpers are set.

title_of() { xdotool getwindowname "$1" 2>/dev/null; }

# expect_title WINDOW REGEX: waits until the window's title matches.
expect_title() {
    local win=$1 regex=$2
    wait_until "$E2E_WAIT" eval '[[ $(title_of "$win") =~ $regex ]]' ||
        fail "title is '$(title_of "$win")', expected /$regex/"
}


# save_list_as PATH WHERE: answers the "Save Photo List" dialog that opens with PATH and waits
# for the box that follows; sets BOX to its id.
save_list_as() {
    local dlg
    dlg=$(wait_window '^Save Photo List$') || fail "no save dialog $2"
    expect_dialog_frame "$dlg" "the save dialog $2"
    focus "$dlg"
    xdotool type --delay 15 "$1"
    keys Return
    BOX=$(wait_window '^SlideShow v2\.2\.0$') || fail "no message after saving $2"
    expect_dialog_frame "$BOX" "the message after saving $2"
}

re_quote() { printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g'; }

step "the slide show"
"$SHOW" >"$WORK/show.log" 2>&1 &
PL=$!
PIDS+=($PL)
WIN=$(wait_window '^Holiday\.exe - ') || fail "the slide show window did not open"
expect_fixed_frame "$WIN" "the player's main window"
expect_title "$WIN" "^Holiday\.exe - \(1 of 5\) File: $(re_quote "$FIRST")\$"
focus "$WIN"
# The first photo comes in by a transition: look until it is in the middle, on the dark grey.
first_photo_shown() {
    shot player-first
    bg=$(pixel 4 40 "$ART/player-first.png")
    centre=$(pixel 800 450 "$ART/player-first.png")
    [[ $bg == "80,80,80" && $centre != "80,80,80" ]]
}
wait_until "$E2E_WAIT" first_photo_shown ||
    fail "the view shows $centre in the middle on $bg, not a photo on dark grey"

keys Right
expect_title "$WIN" '^Holiday\.exe - \(2 of 5\) File: '
keys Down
expect_title "$WIN" "^Holiday\.exe - \(5 of 5\) File: $(re_quote "$LAST")\$"
keys Right
expect_title "$WIN" '^Holiday\.exe - \(1 of 5\) File: '
keys shift+Left
expect_title "$WIN" '^Holiday\.exe - \(5 of 5\) File: '
keys Up
expect_title "$WIN" '^Holiday\.exe - \(1 of 5\) File: '
keys Left
shot player-transition  # somewhere in the transition, or after it; for the record only

step "marks and the selection list"
keys Up
expect_title "$WIN" '^Holiday\.exe - \(1 of 5\) File: '
keys Tab space
keys Tab space
save_list_as "$WORK/out/picks" "for the selection list"
focus "$BOX"
keys Return
wait_gone '^SlideShow v2\.2\.0$' || fail "the message stayed"
[[ -f $WORK/out/picks.bat ]] || fail "no picks.bat (default suffix bat)"
expected=$(printf '\xEF\xBB\xBFrename "%s" "_remove%s"\r\n' "$FIRST" "$FIRST")
[[ $(cat "$WORK/out/picks.bat") == "$expected" ]] ||
    fail "selection list holds: $(od -c "$WORK/out/picks.bat" | head -5)"

focus "$WIN"
keys Escape
wait_exit "$PL" || fail "Esc did not end the slide show"
code=$EXIT_CODE
[[ $code -eq 0 ]] || fail "the slide show ended with $code"

step "the thumbnail window"
"$SHOW" >"$WORK/show2.log" 2>&1 &
PL=$!
PIDS+=($PL)
WIN=$(wait_window '^Holiday\.exe - ') || fail "the slide show did not start again"
focus "$WIN"
keys Tab Tab Tab space
THUMBS=$(wait_window '^Halvern Tarnwick$') || fail "no thumbnail window"
shot player-thumbnails
# Minimised, the modal thumbnail window takes the main window along; both come back together.
xdotool windowminimize "$THUMBS"
wait_until "$E2E_WAIT" eval '! visible_window "^Holiday\.exe - " >/dev/null' ||
    fail "the main window stayed on screen, frozen behind a minimised thumbnail window"
xdotool windowactivate "$WIN" 2>/dev/null
wait_window '^Halvern Tarnwick$' >/dev/null || fail "the thumbnail window did not come back"
wait_window '^Holiday\.exe - ' >/dev/null || fail "the main window did not come back"
focus "$THUMBS"
keys Escape
wait_exit "$PL" || fail "Esc in the thumbnail window did not end the player"
code=$EXIT_CODE
[[ $code -eq 0 ]] || fail "the player ended with $code"

# A file without a well-formed store: the bare player, a cut and an altered slide show.
broken_case() {
    local name=$1 file=$2 pid code
    step "$name"
    "$file" >"$WORK/$name.log" 2>&1 &
    pid=$!
    PIDS+=($pid)
    local box
    box=$(wait_window '^SlideShow v2\.2\.0$') || fail "$name: no error box"
    expect_dialog_frame "$box" "$name: the error box"
    [[ $name == bare-player ]] && shot player-error
    focus "$box"
    keys Return
    wait_exit "$pid" || fail "$name: the player did not end after the error"
    code=$EXIT_CODE
    ((code < 128)) || fail "$name: the player crashed (exit $code)"
    ! grep -qiE 'AddressSanitizer|runtime error' "$WORK/$name.log" || fail "$name: sanitizer report"
}
cp "$BIN/Brindlecast.bin" "$WORK/out/bare"
broken_case bare-player "$WORK/out/bare"
head -c -9 "$SHOW" >"$WORK/out/cut.exe" && chmod +x "$WORK/out/cut.exe"
broken_case cut-show "$WORK/out/cut.exe"
cp "$SHOW" "$WORK/out/altered.exe"
size=$(stat -c %s "$SHOW")
# StoreStart pointing past the end of the file.
printf '\xff\xff\xff\x7f' | dd of="$WORK/out/altered.exe" bs=1 seek=$((size - 4)) conv=notrunc status=none
broken_case altered-show "$WORK/out/altered.exe"
