#!/usr/bin/env bash
# The layering the link lines enforce, checked on what was built:
# - store/, imaging/ and common/ include no Qt header and their libraries link no Qt;
# - the player links libjpeg and no other image codec: none rides along in every slide show.
# Usage: check-layering.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SRC=$1
BUILD=$2
status=0

if grep -rnE '#include\s*[<"]Q[A-Za-z]' "$SRC/common" "$SRC/store" "$SRC/imaging"; then
    echo "store/, imaging/ or common/ includes Qt"
    status=1
fi

# The link lines CMake wrote for the plain layers' libraries.
for target in tw_store tw_imaging_core tw_imaging_formats; do
    deps="$BUILD/layering/$target.txt"
    [[ -f $deps ]] || { echo "missing $deps"; status=1; continue; }
    if grep -q 'Qt' "$deps"; then
        echo "$target links Qt: $(cat "$deps")"
        status=1
    fi
done

needed=$(readelf -d "$BUILD/bin/Brindlecast.bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
codecs='^lib(png|openjp2|raw|raw_r|Magick|tiff|webp|jasper|gif|heif|exif|lcms|lzma|bz2|jxr)'
while read -r lib; do
    [[ -z $lib ]] && continue
    if [[ $lib =~ $codecs ]]; then
        echo "the player links the codec library $lib"
        status=1
    fi
done <<<"$needed"
grep -q '^libjpeg' <<<"$needed" || { echo "the player does not link libjpeg"; status=1; }

((status == 0)) && echo "layering: ok"
exit $status
