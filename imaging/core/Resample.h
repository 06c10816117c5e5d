#pragma once

#include "imaging/core/Bitmap.h"

namespace imaging {

enum class Filter {
    Bicubic,   // Catmull-Rom cubic (a = -0.5): the build's shrink
    Lanczos3,  // windowed sinc of radius 3: the photo view's zoom
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The size a resample to (newWidth, newHeight) yields for a picture of (width, height). A side
// given as -1 is derived from the other: the other side's new length times this side's present
// length, divided by the other side's present length, the fraction dropped, at least 1.
// Both -1 (or a present side of 0) give the present size.
Size resampleSize(int width, int height, int newWidth, int newHeight);

// Size of (w, h) fitted into a box, aspect kept, never enlarged; at least 1 x 1.
Size fitInBox(int w, int h, int boxW, int boxH);

// A resampled copy of `source` of the size resampleSize() gives. Separable, two passes, fixed-point
// weights computed once per call. The same size returns an untouched copy. RGB and RGBA alike
// (alpha is filtered as a plain channel); the DPI is copied unchanged. Thread-safe.
Bitmap resample(const Bitmap& source, int newWidth, int newHeight, Filter filter);

// While on, resample() runs its portable scalar loops instead of the vector ones (the result is
// the same to the byte), so that tests cover both. Process-wide; off by default.
void forceScalarResample(bool on);

// Lossless turns and flips, for orientation adjustment. `orientation` is the EXIF/TIFF value
// 1..8 (1 or anything else out of range: unchanged). Swaps width/height and dpiX/dpiY for 5..8.
void applyOrientation(Bitmap& bitmap, int orientation);

}  // namespace imaging
