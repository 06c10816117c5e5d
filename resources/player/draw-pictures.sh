#!/usr/bin/env bash
# Draws the player's pictures with ImageMagick: the four arrows of the bottom bar (32 x 32, blue,
# with alpha), the NHAND cursor (32 x 32, monochrome open hand, hot spot 8, 9) and the window icon
# (48, 32, 24 and 16 pixels). The PNGs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"

fill='#2f78e0'
edge='#103c8c'
convert -size 32x32 xc:none -fill "$fill" -stroke "$edge" -strokewidth 1.5 \
    -draw "polygon 16,2 30,16 21,16 21,30 11,30 11,16 2,16" PNG32:arrow-up.png
convert arrow-up.png -rotate 90 PNG32:arrow-right.png
convert arrow-up.png -rotate 180 PNG32:arrow-down.png
convert arrow-up.png -rotate 270 PNG32:arrow-left.png

# The hand: every shape first in black, grown by the outline, then in white on top. The gaps
# between the fingers stay black above the palm.
hand() {
    echo "roundrectangle 6,6 10,19 2,2 roundrectangle 12,3 16,19 2,2 \
          roundrectangle 18,4 22,19 2,2 roundrectangle 24,8 27,20 2,2 \
          roundrectangle 6,15 27,28 4,4 polygon 1,15 4,13 10,20 10,25 7,25"
}
convert -size 32x32 xc:none +antialias \
    -fill black -stroke black -strokewidth 2 -draw "$(hand)" \
    -fill white -stroke none -draw "$(hand)" \
    -colors 3 PNG32:nhand.png

# The icon: a framed picture of hills under a sun.
for s in 48 32 24 16; do
    convert -size 48x48 xc:none \
        -fill '#f4f1e8' -stroke '#5a4a2a' -strokewidth 3 -draw "rectangle 2,6 45,41" \
        -fill '#6aa8e8' -stroke none -draw "rectangle 5,9 42,38" \
        -fill '#f0c020' -draw "circle 33,17 37,17" \
        -fill '#3c8a3c' -draw "polygon 5,38 17,20 27,32 32,27 42,38" \
        -resize ${s}x${s} PNG32:icon-$s.png
done
