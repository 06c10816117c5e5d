#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

constexpr MagickCore::MagickSizeType kMaxMagickSide = 16384;
static_assert(int64_t(kMaxMagickSide) * int64_t(kMaxMagickSide) == kMaxPixels);
constexpr MagickCore::MagickSizeType kMagickMemoryBytes = MagickCore::MagickSizeType(256) << 20;
// The library's pixel cache: 16 bits a sample, four samples a pixel.
constexpr int kMagickCacheBytesPerPixel = 8;

void initMagickOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The callers bring their own threads (the grid loads on several at once).
        Magick::ResourceLimits::thread(1);
        // Readers refuse a side beyond 16384 from the header, before the pixel cache is made:
        // that bounds a picture to kMaxPixels (16384 * 16384 = 2^28). A stricter system
        // policy still wins.
        Magick::ResourceLimits::width(kMaxMagickSide);
        Magick::ResourceLimits::height(kMaxMagickSide);
        // Pixel caches in memory for all loads together; beyond it the library spills to its
        // disk cache (bounded by the system policy) instead of taking more memory.
        Magick::ResourceLimits::memory(kMagickMemoryBytes);
        Magick::ResourceLimits::map(kMagickMemoryBytes);
    });
}

struct ExceptionDeleter {
    void operator()(MagickCore::ExceptionInfo* e) const { MagickCore::DestroyExceptionInfo(e); }
};

// Reads the first picture from the bytes in place (no copy of them), with the coder forced.
// Pings only the header when `ping` is set. Throws the library's error.
Magick::Image readBlob(const uint8_t* data, size_t size, const char* format, bool ping) {
    Magick::Image image;
    image.quiet(true);
    image.subImage(0);  // first page of multi-page files (DCX, TIFF, ICO, GIF)
    image.subRange(1);
    image.magick(format);
    std::unique_ptr<MagickCore::ExceptionInfo, ExceptionDeleter> exception(
        MagickCore::AcquireExceptionInfo());
    MagickCore::Image* read =
        ping ? MagickCore::PingBlob(image.imageInfo(), data, size, exception.get())
             : MagickCore::BlobToImage(image.imageInfo(), data, size, exception.get());
    if (read) MagickCore::DestroyImageList(MagickCore::SplitImageList(read));
    if (!read || exception->severity >= MagickCore::ErrorException) {
        const std::string reason =
            exception->reason ? exception->reason : "Cannot read the picture";
        if (read) MagickCore::DestroyImageList(read);
        throw std::runtime_error(reason);
    }
    image.replaceImage(read);
    return image;
}

}  // namespace

LoadResult decodeMagick(const uint8_t* data, size_t size, const char* format, Bitmap& bitmap,
                        const DecodeOptions& options) {
    LoadResult result;
    if (size == 0) {
        result.message = "Empty picture";
        return result;
    }
    initMagickOnce();
    try {
        // The header first: the declared size decides the cost before any pixel is read.
        const Magick::Image header = readBlob(data, size, format, true);
        const int64_t columns = int64_t(header.columns()), rows = int64_t(header.rows());
        if (!pictureSizeAllowed(columns, rows)) {
            result.message = columns > 0 && rows > 0 ? "Picture too large" : "Empty picture";
            return result;
        }
        const uint64_t cache = std::min<uint64_t>(
            pictureBytes(columns, rows, kMagickCacheBytesPerPixel), 2 * kMagickMemoryBytes);
        MemoryBudget::Reservation held;
        if (!admitDecode(options, cache + pictureBytes(columns, rows, 4), held, result))
            return result;
        Magick::Image image = readBlob(data, size, format, false);
        if (!pictureSizeAllowed(int64_t(image.columns()), int64_t(image.rows()))) {
            result.message =
                image.columns() > 0 && image.rows() > 0 ? "Picture too large" : "Empty picture";
            return result;
        }
        const int w = int(image.columns()), h = int(image.rows());
        if (image.colorSpace() != Magick::sRGBColorspace &&
            image.colorSpace() != Magick::GRAYColorspace &&
            image.colorSpace() != Magick::RGBColorspace)
            image.colorSpace(Magick::sRGBColorspace);
        const bool alpha = image.matte();
        Bitmap picture(w, h, alpha ? 4 : 3);
        image.write(0, 0, size_t(w), size_t(h), alpha ? "RGBA" : "RGB", Magick::CharPixel,
                    picture.pixels.data());

        double dx = image.xResolution(), dy = image.yResolution();
        if (image.resolutionUnits() == Magick::PixelsPerCentimeterResolution) {
            dx *= 2.54;
            dy *= 2.54;
        }
        if (dx >= 1 && dy >= 1 && dx < 1e6 && dy < 1e6) {
            picture.dpiX = int(std::lround(dx));
            picture.dpiY = int(std::lround(dy));
        } else {
            picture.dpiX = picture.dpiY = kDefaultDpi;
        }
        const int orientation = int(image.orientation());
        result.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        bitmap = std::move(picture);
        result.ok = true;
        result.format = format ? format : image.magick();
    } catch (const std::exception& e) {
        result = LoadResult{};
        result.message = e.what();
    }
    return result;
}

}  // namespace imaging::detail
