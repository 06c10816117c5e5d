/*
 * Turns and flips a bitmap for an EXIF orientation value without any filtering. applyOrientation
 * allocates the output at the turned size, turn picks the coordinate mapping for the orientation
 * and the channel count, and remap walks the source in 64 x 64 tiles, copying each pixel whole to
 * its mapped place. The turned copy then replaces the input by move.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/core/Resample.h"

namespace imaging {

namespace {

// Copies every source pixel (x, y) to map(x, y) in a picture of size (outW, outH), in tiles so
// that both sides stay in cache.
template <int C, class Map>
void remap(const Bitmap& in, Bitmap& out, Map map) {
    // Tiles at the right and bottom edges are cut to the picture by the min below, so any width
    // and height works, not only multiples of 64.
    constexpr int kTile = 64;
    for (int ty = 0; ty < in.height; ty += kTile) {
        for (int tx = 0; tx < in.width; tx += kTile) {
            const int yEnd = std::min(ty + kTile, in.height), xEnd = std::min(tx + kTile, in.width);
            for (int y = ty; y < yEnd; ++y) {
                const uint8_t* s = in.row(y) + size_t(tx) * C;
                for (int x = tx; x < xEnd; ++x, s += C) {
                    const auto [ox, oy] = map(x, y);
                    std::memcpy(out.row(oy) + size_t(ox) * C, s, C);
                }
            }
        }
    }
}

template <int C>
void turn(const Bitmap& in, Bitmap& out, int orientation) {
    const int w = in.width, h = in.height;
    using P = std::pair<int, int>;
    switch (orientation) {
        case 2:
            remap<C>(in, out, [w](int x, int y) { return P{w - 1 - x, y}; });
            break;
        case 3:
            remap<C>(in, out, [w, h](int x, int y) { return P{w - 1 - x, h - 1 - y}; });
            break;
        case 4:
            remap<C>(in, out, [h](int x, int y) { return P{x, h - 1 - y}; });
            break;
        case 5:
            // Orientations 5 to 8 write into a picture with swapped sides, so every mapping from
            // here on yields an x below h and a y below w.
            remap<C>(in, out, [](int x, int y) { return P{y, x}; });
            break;
        case 6:
            // Source (x, y) lands in column h - 1 - y, row x, so the top source row becomes the
            // rightmost column, a quarter turn clockwise; e.g. w = 4, h = 2 sends (0, 0) to (1, 0)
            // and (3, 1) to (0, 3) of the 2 x 4 output.
            remap<C>(in, out, [h](int x, int y) { return P{h - 1 - y, x}; });
            break;
        case 7:
            remap<C>(in, out, [w, h](int x, int y) { return P{h - 1 - y, w - 1 - x}; });
            break;
        case 8:
            remap<C>(in, out, [w](int x, int y) { return P{y, w - 1 - x}; });
            break;
        // Values outside 2..8 copy nothing; applyOrientation returns before reaching here for
        // them.
        default:
            break;
    }
}

}  // namespace

void applyOrientation(Bitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8 || bitmap.empty()) return;
    // Orientations 5..8 exchange the axes, so the output takes the swapped sides and the swapped
    // resolutions.
    const bool swap = orientation >= 5;
    Bitmap out(swap ? bitmap.height : bitmap.width, swap ? bitmap.width : bitmap.height,
               bitmap.channels);
    out.dpiX = swap ? bitmap.dpiY : bitmap.dpiX;
    out.dpiY = swap ? bitmap.dpiX : bitmap.dpiY;
    // Channel counts other than 4 and 3 are copied one byte per pixel.
    if (bitmap.channels == 4)
        turn<4>(bitmap, out, orientation);
    else if (bitmap.channels == 3)
        turn<3>(bitmap, out, orientation);
    else
        turn<1>(bitmap, out, orientation);
    bitmap = std::move(out);
}

}  // namespace imaging
