#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the layout: both programs side by side in
# PREFIX/lib/tarnwick, the command PREFIX/bin/tarnwick a link to the builder.
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in lib/tarnwick/Tarnwick lib/tarnwick/Brindlecast.bin; do
    [[ -x $PREFIX/$f ]] || { echo "missing or not executable: $f"; exit 1; }
done
[[ -L $PREFIX/bin/tarnwick ]] || { echo "bin/tarnwick is not a link"; exit 1; }
[[ $(readlink -f "$PREFIX/bin/tarnwick") == $(readlink -f "$PREFIX/lib/tarnwick/Tarnwick") ]] ||
    { echo "bin/tarnwick does not lead to the builder"; exit 1; }
cmp -s "$BUILD/bin/Brindlecast.bin" "$PREFIX/lib/tarnwick/Brindlecast.bin" ||
    { echo "the installed player differs from the built one"; exit 1; }
echo "install layout: ok"
