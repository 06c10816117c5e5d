#!/usr/bin/env bash
# End-to-end run of both programs as a user runs them: Tarnwick builds a slide show from a folder
# of photos through its windows, driven by keys under Xvfb; the slide show is then started and
# driven; broken slide shows must fail cleanly.
# usage: e2e.sh BIN_DIR SLIDESHOW_CHECK MAKE_DNG MAKE_SHOW
set -uo pipefail

BIN=$1
CHECK=$2
MAKE_DNG=$3
MAKE_SHOW=${4:-}
ART=${TW_E2E_ARTIFACTS:-$(mktemp -d)}
WORK=$(mktemp -d)
mkdir -p "$ART"
source "$(dirname "$0")/session.sh"
start_session 1600x1000

# --- the photo folder -----------------------------------------------------------------------------
step "photos"
PHOTOS=$WORK/photos
mkdir -p "$PHOTOS"
convert rose: -filter Lanczos -resize 1400x920! -quality 92 -density 72 -units PixelsPerInch \
    "$PHOTOS/rose garden.jpg" || fail "convert"
convert rose: -flop -modulate 100,60,160 -filter Lanczos -resize 1000x700! "$PHOTOS/river.png"
convert granite: -resize 800x600! -compress lzw "$PHOTOS/stone.tif"
convert rose: -resize 600x400! "$WORK/raw-source.png"
"$MAKE_DNG" "$WORK/raw-source.png" "$PHOTOS/camera.dng" || fail "DNG fixture"
head -c 180 "$PHOTOS/rose garden.jpg" >"$PHOTOS/broken.jpg"
echo "not a photo" >"$PHOTOS/notes.txt"
# Expected sizes at 55 %: each side × 0.55, the longer side resampled and the other derived.
declare -A EXPECT=(
    ["rose garden.jpg"]="770 506" ["river.png"]="550 385" ["stone.tif"]="440 330"
    ["camera.dng"]="330 220" ["broken.jpg"]="1 1")

# --- the builder ----------------------------------------------------------------------------------
step "Tarnwick"
open_builder_on "$PHOTOS"
# Ctrl+A until the five cells show the yellow selection frame: a key that arrives while Qt still
# blocks the window for the folder dialog that just closed is dropped, so it is given again.
all_selected() {
    keys ctrl+a
    shot builder-selection
    local i
    for i in 0 1 2 3 4; do
        [[ $(pixel $((13 + 167 * i)) 80 "$ART/builder-selection.png") == "255,255,0" ]] || return 1
    done
}
wait_until "$E2E_WAIT" all_selected || fail "Ctrl+A did not select the five photos"
keys alt+s
SAVE=$(wait_active_other "$MAIN") || fail "no save dialog"
expect_dialog_frame "$SAVE" "the save dialog"
TARGET=$WORK/out/Holiday
mkdir -p "$WORK/out"
xdotool type --delay 15 "$TARGET"
keys Return
OPT=$(wait_window '^Dezeriz Iredad Options$') || fail "the options dialog did not open"
expect_dialog_frame "$OPT" "the options dialog"
focus "$OPT"
keys Tab Tab End
shot options-dialog
keys Return
MSG=$(wait_window '^Tarnwick 2$' 600) || fail "no closing message"
expect_dialog_frame "$MSG" "the closing message"
shot builder-done
focus "$MSG"
keys Return
# A second box follows: it lists broken.jpg, the photo that could not be read.
other_box() {
    LIST=$(xdotool search --onlyvisible --name '^Tarnwick 2$' 2>/dev/null | grep -vx "$MSG" | tail -n 1)
    [[ -n $LIST ]]
}
wait_until "$E2E_WAIT" other_box || fail "no list of the photos that could not be read"
expect_dialog_frame "$LIST" "the list of photos not read"
shot builder-unread
focus "$LIST"
keys Return
wait_gone '^Tarnwick 2$' || fail "the closing message stayed"

step "checking Holiday.exe from outside"
SHOW=$WORK/out/Holiday.exe
[[ -f $SHOW ]] || fail "no slide show written (default suffix exe)"
[[ -x $SHOW ]] || fail "the slide show is not executable"
"$CHECK" "$SHOW" "$BIN/Brindlecast.bin" >"$WORK/check.txt" || fail "slide show check"
cat "$WORK/check.txt"
[[ $(head -n 1 "$WORK/check.txt") == "count 5" ]] || fail "expected 5 photos"
N=0
while IFS=$'\t' read -r name w h _; do
    [[ -n ${EXPECT[$name]:-} ]] || fail "unexpected photo $name"
    [[ "$w $h" == "${EXPECT[$name]}" ]] || fail "$name is $w x $h, expected ${EXPECT[$name]}"
    N=$((N + 1))
done < <(tail -n +2 "$WORK/check.txt")
[[ $N -eq 5 ]] || fail "listed $N photos"
# The check must catch a broken copy: one byte changed in the player part, one in the store.
flip() { # FILE OFFSET
    local b
    b=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "\\x$(printf %02x $(((b + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
PLAYER_SIZE=$(stat -c %s "$BIN/Brindlecast.bin")
for at in 1000 $((PLAYER_SIZE + 2)); do
    cp "$SHOW" "$WORK/flipped.exe"
    flip "$WORK/flipped.exe" "$at"
    cmp -s "$SHOW" "$WORK/flipped.exe" && fail "the byte at $at was not changed"
    "$CHECK" "$WORK/flipped.exe" "$BIN/Brindlecast.bin" >/dev/null 2>&1 &&
        fail "the check accepted a slide show with the byte at $at changed"
done
FIRST=$(sed -n 2p "$WORK/check.txt" | cut -f1)
LAST=$(sed -n 6p "$WORK/check.txt" | cut -f1)
THIRD=$(sed -n 4p "$WORK/check.txt" | cut -f1)

focus "$MAIN"
keys alt+x
wait_exit "$TW" || fail "Exit did not end the builder"
code=$EXIT_CODE
[[ $code -eq 0 ]] || fail "the builder ended with $code"

# --- the slide show -------------------------------------------------------------------------------
source "$(dirname "$0")/e2e-player.sh"
source "$(dirname "$0")/e2e-boxes.sh"

echo "e2e: all steps passed"
