#pragma once

#include <QImage>
#include <memory>

#include "imaging/core/Bitmap.h"

namespace platform {

// A QImage that shares the pixels of `bitmap` without copying them (RGB888 or RGBA8888); the
// bitmap lives as long as the image or any of its copies. Null for an empty bitmap.
QImage wrapBitmap(std::shared_ptr<const imaging::Bitmap> bitmap);

enum class Alpha {
    Keep,  // an RGBA bitmap becomes Format_ARGB32
    Drop,  // every bitmap becomes Format_RGB32; the colours stay as they are, nothing is blended
};

// A copy of `bitmap` as Format_RGB32 (RGB) or as `alpha` says (RGBA), DPI kept. Null for an
// empty bitmap, one of another channel count, or one too large to hold.
QImage toQImage(const imaging::Bitmap& bitmap, Alpha alpha = Alpha::Keep);

// A copy of `image` as an RGB bitmap, or RGBA when the image has an alpha channel; DPI kept.
imaging::Bitmap toBitmap(const QImage& image);

// The part `source` of `bitmap` (clipped to it) scaled to `size` by taking the nearest pixel,
// as Format_RGB32 (RGB) or Format_ARGB32 (RGBA): the quick picture shown until a better one is
// ready. One pass, no intermediate copy.
QImage scaledNearest(const imaging::Bitmap& bitmap, const QRect& source, QSize size);

// The rectangle `rect` of `bitmap`, clipped to it.
imaging::Bitmap cropBitmap(const imaging::Bitmap& bitmap, const QRect& rect);

}  // namespace platform
