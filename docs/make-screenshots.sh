#!/usr/bin/env bash
# Makes the README's pictures from real photographs: the builder with a selection, the size
# options, the slide show on a photo and its thumbnail window, each taken under Xvfb through the
# end-to-end session helpers. Run by hand after a build; not part of the tests.
# usage: docs/make-screenshots.sh CORPUS_DIR [BIN_DIR]
#   CORPUS_DIR  the benchmark photo corpus (its photos/ folder is used)
#   BIN_DIR     where Tarnwick and Brindlecast.bin are (default: build/bin)
# Environment: MAX_KB (largest PNG, default 300).
set -uo pipefail

DOCS=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$DOCS")
CORPUS=${1:?usage: make-screenshots.sh CORPUS_DIR [BIN_DIR]}
BIN=$(cd "${2:-$ROOT/build/bin}" && pwd) || exit 1
SCREEN=1024x640  # the clicks below follow the grid's layout at this size
MAX_KB=${MAX_KB:-300}
[[ -x $BIN/Tarnwick && -f $BIN/Brindlecast.bin ]] || { echo "no programs in $BIN" >&2; exit 1; }

# The photos shown: landscape and portrait, two of them turned by their orientation tag.
CHOSEN=(p01-aqua p05-garden p07-ladybird p12-yellowflower p18-fallenleaf p21-onestandsout
    p26-blinds p31-ladybird p34-twowings p36-yellowflower p42-fallenleaf p46-path)
WORK=$(mktemp -d)
ART=$WORK/art
mkdir -p "$ART"
# shellcheck source=../tests/e2e/session.sh
source "$ROOT/tests/e2e/session.sh"
start_session "$SCREEN"

PHOTOS=$WORK/Photos
mkdir -p "$PHOTOS"
for name in "${CHOSEN[@]}"; do
    file=$(ls "$CORPUS/photos/$name"-*.jpg 2>/dev/null | head -n 1)
    [[ -n $file ]] || fail "no $name in $CORPUS/photos"
    cp "$file" "$PHOTOS/"
done

# screen_sum: a checksum of what the screen shows.
screen_sum() { import -display "$DISPLAY" -window root rgb:- 2>/dev/null | md5sum; }

# wait_still [SECONDS]: waits until the screen has stopped changing (photos loaded, transitions
# over): two looks a second apart that are the same.
wait_still() {
    local limit=${1:-120} last now i
    last=$(screen_sum)
    for ((i = 0; i < limit; i++)); do
        sleep 1
        now=$(screen_sum)
        [[ $now == "$last" ]] && return 0
        last=$now
    done
    fail "the screen kept changing"
}

# picture NAME: the screen as docs/NAME.png, made smaller (fewer colours, then a smaller size)
# until it fits in MAX_KB.
picture() {
    local out=$DOCS/$1.png raw=$ART/$1.png scale=100
    shot "$1" || fail "screenshot $1"
    convert "$raw" -strip -define png:compression-level=9 "$out"
    while (($(stat -c %s "$out") > MAX_KB * 1024)); do
        ((scale >= 50)) || fail "$1 does not fit in $MAX_KB KB"
        convert "$raw" -strip -resize "$scale%" -dither FloydSteinberg -colors 256 \
            -define png:compression-level=9 "PNG8:$out"
        scale=$((scale - 10))
    done
    echo "$out: $(identify -format '%wx%h' "$out"), $(($(stat -c %s "$out") / 1024)) KB"
}

step "the builder with a selection"
open_builder_on "$PHOTOS"
wait_still
# Six photos, clicked with Ctrl held (cells of 167 x 138 pixels from 89,85 on this screen size).
for cell in 2 3 5 6 7 9; do
    x=$((89 + 167 * (cell % 6))) y=$((85 + 138 * (cell / 6)))
    if [[ $cell == 2 ]]; then
        xdotool mousemove "$x" "$y" click 1
    else
        xdotool keydown ctrl mousemove "$x" "$y" click 1 keyup ctrl
    fi
done
xdotool mousemove 600 500
wait_still
picture builder

step "the size options"
keys alt+s
wait_window '.' 5 >/dev/null || fail "no save dialog"
wait_still 10
xdotool type --delay 15 "$WORK/Holiday"
keys Return
OPT=$(wait_window '^Dezeriz Iredad Options$') || fail "the options dialog did not open"
focus "$OPT"
wait_still 10
picture options
keys Return
MSG=$(wait_window '^Tarnwick 2$' 300) || fail "no closing message"
focus "$MSG"
keys Return
wait_gone '^Tarnwick 2$' || fail "the closing message stayed"
focus "$MAIN"
keys alt+x
wait_exit "$TW" 30 >/dev/null || fail "the builder did not end"

step "the slide show"
SHOW=$WORK/Holiday.exe
[[ -x $SHOW ]] || fail "no slide show written"
"$SHOW" >"$WORK/show.log" 2>&1 &
PIDS+=($!)
WIN=$(wait_window '^Holiday\.exe - ') || fail "the slide show window did not open"
focus "$WIN"
keys Right
wait_still
picture player

step "the thumbnail window"
keys Tab Tab Tab space
wait_window '^Halvern Tarnwick$' 60 >/dev/null || fail "no thumbnail window"
wait_still
picture thumbnails
