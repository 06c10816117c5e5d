#include <Magick++.h>

#include <cmath>
#include <mutex>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

constexpr MagickCore::MagickSizeType kMaxMagickSide = 16384;
static_assert(int64_t(kMaxMagickSide) * int64_t(kMaxMagickSide) == kMaxPixels);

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
    });
}

}  // namespace

LoadResult decodeMagick(const uint8_t* data, size_t size, const char* format, Bitmap& bitmap) {
    LoadResult result;
    initMagickOnce();
    try {
        Magick::Blob blob(data, size);
        Magick::Image image;
        image.quiet(true);
        image.subImage(0);  // first page of multi-page files (DCX, TIFF, ICO, GIF)
        image.subRange(1);
        image.read(blob, Magick::Geometry(), std::string(format));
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
