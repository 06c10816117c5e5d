/*
 * Converts between imaging::Bitmap (byte RGB or RGBA with a DPI) and QImage, either by sharing the
 * bitmap's pixels or by copying them into 32-bit QRgb formats. It also does the nearest-pixel
 * scaling and the cropping the photo view uses for its tiles. DPI is dots per metre in QImage and
 * dots per inch in Bitmap, and it is converted at each crossing.
 */
#include "BitmapImage.h"

#include <QRect>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Example: 300 dpi gives lround(300 × 39.37007874) = 11811 dots per metre, and dpiOf(11811) rounds
// back to 300.
constexpr double kInchesPerMetre = 39.37007874;

// A zero or negative DPI leaves the QImage's own default density in place.
void copyDpi(int dpiX, int dpiY, QImage& image) {
    if (dpiX > 0) image.setDotsPerMeterX(int(std::lround(dpiX * kInchesPerMetre)));
    if (dpiY > 0) image.setDotsPerMeterY(int(std::lround(dpiY * kInchesPerMetre)));
}

// 0 stands for an unknown density when the QImage reports none that is positive.
int dpiOf(int dotsPerMeter) {
    return dotsPerMeter > 0 ? int(std::lround(dotsPerMeter / kInchesPerMetre)) : 0;
}

}  // namespace

QImage wrapBitmap(std::shared_ptr<const imaging::Bitmap> bitmap) {
    if (!bitmap || bitmap->empty()) return {};
    const auto format = bitmap->channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // The heap copy of the shared_ptr is the QImage's cleanup info. Qt calls the lambda when the
    // last image sharing this buffer lets go, which drops the reference and may free the bitmap.
    auto* keeper = new std::shared_ptr<const imaging::Bitmap>(bitmap);
    // Built on const pixels, the image is read-only; a write to it detaches into a copy Qt owns.
    QImage image(
        bitmap->pixels.data(), bitmap->width, bitmap->height, qsizetype(bitmap->stride()), format,
        [](void* p) { delete static_cast<std::shared_ptr<const imaging::Bitmap>*>(p); }, keeper);
    copyDpi(bitmap->dpiX, bitmap->dpiY, image);
    return image;
}

QImage toQImage(const imaging::Bitmap& bitmap, Alpha alpha) {
    if (bitmap.empty() || (bitmap.channels != 3 && bitmap.channels != 4)) return {};
    const int step = bitmap.channels;
    // With Alpha::Drop, an RGBA bitmap still steps four bytes per pixel, but only its first three
    // are read.
    const bool keepAlpha = step == 4 && alpha == Alpha::Keep;
    QImage image(bitmap.width, bitmap.height,
                 keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null image here means the allocation failed, for example for a size too large to hold.
    if (image.isNull()) return {};
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* src = bitmap.row(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (keepAlpha) {
            for (int x = 0; x < bitmap.width; ++x, src += 4)
                dst[x] = qRgba(src[0], src[1], src[2], src[3]);
        } else {
            for (int x = 0; x < bitmap.width; ++x, src += step)
                dst[x] = qRgb(src[0], src[1], src[2]);
        }
    }
    copyDpi(bitmap.dpiX, bitmap.dpiY, image);
    return image;
}

imaging::Bitmap toBitmap(const QImage& image) {
    if (image.isNull()) return {};
    const bool alpha = image.hasAlphaChannel();
    // Byte-ordered formats make each scan line match the bitmap's RGB or RGBA byte order, so rows
    // copy without per-pixel work. Rows go one by one because QImage pads each scan line to 4
    // bytes.
    const QImage source =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    imaging::Bitmap bitmap(source.width(), source.height(), alpha ? 4 : 3);
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bitmap.row(y), source.constScanLine(y), bitmap.stride());
    bitmap.dpiX = dpiOf(image.dotsPerMeterX());
    bitmap.dpiY = dpiOf(image.dotsPerMeterY());
    return bitmap;
}

QImage scaledNearest(const imaging::Bitmap& bitmap, const QRect& source, QSize size) {
    const QRect r = source.intersected(QRect(0, 0, bitmap.width, bitmap.height));
    if (r.isEmpty() || size.isEmpty()) return {};
    const int channels = bitmap.channels;
    const bool alpha = channels == 4;
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return {};
    // Byte offset of the source pixel for each output column, at the middle of its span.
    std::vector<size_t> columns(size_t(size.width()));
    for (int x = 0; x < size.width(); ++x) {
        // Centre sampling: the source column is floor((2x+1)·w / 2W). For a 10-pixel span shown in
        // 4 columns this picks 1, 3, 6 and 8, and the result always stays below r.x() + r.width().
        // The 64-bit products keep large sizes from overflowing.
        const int sx = r.x() + int((int64_t(2 * x + 1) * r.width()) / (2 * int64_t(size.width())));
        columns[size_t(x)] = size_t(sx) * size_t(channels);
    }
    for (int y = 0; y < size.height(); ++y) {
        // The same centre rule for rows, computed once per output row, with each row then reading
        // through the precomputed column offsets.
        const int sy =
            r.y() + int((int64_t(2 * y + 1) * r.height()) / (2 * int64_t(size.height())));
        const uint8_t* src = bitmap.row(sy);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (alpha) {
            for (int x = 0; x < size.width(); ++x) {
                const uint8_t* p = src + columns[size_t(x)];
                dst[x] = qRgba(p[0], p[1], p[2], p[3]);
            }
        } else {
            for (int x = 0; x < size.width(); ++x) {
                const uint8_t* p = src + columns[size_t(x)];
                dst[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    copyDpi(bitmap.dpiX, bitmap.dpiY, image);
    return image;
}

imaging::Bitmap cropBitmap(const imaging::Bitmap& bitmap, const QRect& rect) {
    // Clipping first means the row copies below never read outside the source; an empty
    // intersection gives an empty bitmap.
    const QRect r = rect.intersected(QRect(0, 0, bitmap.width, bitmap.height));
    if (r.isEmpty()) return {};
    imaging::Bitmap crop(r.width(), r.height(), bitmap.channels);
    crop.dpiX = bitmap.dpiX;
    crop.dpiY = bitmap.dpiY;
    // This is the byte offset of the crop's left edge within each source row.
    const size_t offset = size_t(r.x()) * size_t(bitmap.channels);
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(crop.row(y), bitmap.row(r.y() + y) + offset, crop.stride());
    return crop;
}

}  // namespace platform
