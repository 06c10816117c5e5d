#!/usr/bin/env bash
# The real builder over a folder of hostile files plus camera photos, under Xvfb: the process's
# peak resident memory while its grid fills and while it builds every photo, and the time from
# Exit to the process's end while the grid is loading; then the slide show's photos that came out
# as a 1 x 1 picture. Prints figures; never fails a build.
# usage: builder-peak.sh BIN_DIR HOSTILE_FOLDER_TOOL CHECK_TOOL [PHOTO_DIR] [PHOTO_COUNT]
#   BIN_DIR: where Tarnwick and Brindlecast.bin lie; HOSTILE_FOLDER_TOOL: build/bench/hostile/
#   hostile_folder; CHECK_TOOL: build/tests/e2e/e2e_slideshow_check; PHOTO_DIR: real photos,
#   the first PHOTO_COUNT (20) of them are added.
set -uo pipefail

BIN=$(realpath "$1")
WRITER=$(realpath "$2")
CHECK=$(realpath "$3")
PHOTO_DIR=${4:-/work/corpus/photos}
PHOTO_COUNT=${5:-20}
ART=$(mktemp -d)
WORK=$(mktemp -d)
source "$(dirname "$0")/../../tests/e2e/session.sh"
start_session 1600x1000

FOLDER=$WORK/photos
"$WRITER" "$FOLDER" >/dev/null || fail "the hostile files could not be written"
find "$PHOTO_DIR" -maxdepth 1 -type f | sort | head -n "$PHOTO_COUNT" | while read -r f; do
    cp "$f" "$FOLDER/"
done
# Families the hostile files leave out: a 1 x 1 PNM behind a 300 MB comment, a small RLE TGA that
# unpacks to 10000 x 10000, a 16-bit TIFF, and eight 24 MP TIFFs made from the photos (loaded at
# once by the build, they share the image library's process-wide limits).
{
    printf 'P6\n#'
    head -c 300000000 /dev/zero | tr '\0' 'c'
    printf '\n1 1\n255\n\x80\x80\x80'
} >"$FOLDER/comment.ppm"
convert -size 10000x10000 xc:navy -compress RLE "$FOLDER/rle-10000.tga" || fail "TGA"
mapfile -t SOURCES < <(find "$PHOTO_DIR" -maxdepth 1 -type f -name '*.jpg' | sort | head -n 8)
convert "${SOURCES[0]}" -resize 4000x3000! -depth 16 "$FOLDER/deep16.tif" || fail "16-bit TIFF"
for i in "${!SOURCES[@]}"; do
    convert "${SOURCES[$i]}" -resize 6000x4000! "$FOLDER/camera-$i.tif" || fail "TIFF $i"
done
echo "folder: $(find "$FOLDER" -maxdepth 1 -type f | wc -l) files, $(du -sh --apparent-size "$FOLDER" | cut -f1)"

peak_mb() { awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$1/status" 2>/dev/null; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }

# wait_idle PID: until the process has used no processor time for 3 s running (600 s at most).
wait_idle() {
    local pid=$1 last now quiet=0 end=$((SECONDS + 600))
    last=$(cpu_ticks "$pid")
    while ((quiet < 30 && SECONDS < end)); do
        sleep 0.1
        now=$(cpu_ticks "$pid") || return 1
        if [[ $now == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; fi
        last=$now
    done
}

# close_boxes: answers every message box of the builder.
close_boxes() {
    local box
    while box=$(wait_window '^Tarnwick 2$' 5); do
        focus "$box"
        keys Return
        wait_until 30 eval "! xdotool getwindowname $box >/dev/null 2>&1 || ! visible_window '^Tarnwick 2$' >/dev/null"
    done
}

step "grid fill"
start=$SECONDS
open_builder_on "$FOLDER"
wait_idle "$TW"
echo "grid filled: peak $(peak_mb "$TW") MB after $((SECONDS - start)) s"
echo 5 >"/proc/$TW/clear_refs"  # the peak starts again from what is held now

step "build of every photo at its own size"
keys ctrl+a alt+s
wait_active_other "$MAIN" >/dev/null || fail "no save dialog"
mkdir -p "$WORK/out"
xdotool type --delay 15 "$WORK/out/show"
keys Return
OPT=$(wait_window '^Dezeriz Iredad Options$') || fail "the options dialog did not open"
focus "$OPT"
keys Escape  # Cancel: every photo at its own size
start=$SECONDS
MSG=$(wait_window '^Tarnwick 2$' 1800) || fail "the build did not end"
echo "build: peak $(peak_mb "$TW") MB, $((SECONDS - start)) s, slide show $(stat -c %s "$WORK/out/show.exe" 2>/dev/null) bytes"
close_boxes
if "$CHECK" "$WORK/out/show.exe" "$BIN/Brindlecast.bin" >"$WORK/check.txt"; then
    echo "slide show: $(head -n 1 "$WORK/check.txt"), stored as 1 x 1:" \
        $(awk -F'\t' 'NR > 1 && $2 == 1 && $3 == 1 {print $1}' "$WORK/check.txt")
else
    echo "slide show check failed: $(tail -n 2 "$WORK/check.txt")"
fi
focus "$MAIN"
keys alt+x
wait_exit "$TW" 120 || fail "the builder did not end"

step "Exit while the grid loads"
for delay in 1 3 6; do
    open_builder_on "$FOLDER"
    sleep "$delay"  # the grid is at work on the folder's first files meanwhile
    before=$(date +%s.%N)
    keys alt+x
    wait_exit "$TW" 300 || fail "the builder did not end within 300 s"
    after=$(date +%s.%N)
    printf "Exit %s s into the loads: ended after %.2f s\n" "$delay" "$(echo "$after - $before" | bc)"
done
