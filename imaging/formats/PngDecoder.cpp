#include <png.h>

#include <cmath>
#include <cstring>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// pHYs in pixels per metre, read from the chunks before the image data.
void readResolution(const uint8_t* data, size_t size, Bitmap& bitmap) {
    size_t pos = 8;
    while (pos + 12 <= size) {
        const uint32_t length = be32(data + pos);
        if (length > size - pos - 12) break;
        const uint8_t* type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && data[pos + 16] == 1) {
            const double x = be32(data + pos + 8) * 0.0254, y = be32(data + pos + 12) * 0.0254;
            if (x >= 1 && y >= 1 && x < 1e6 && y < 1e6) {
                bitmap.dpiX = int(std::lround(x));
                bitmap.dpiY = int(std::lround(y));
            }
            break;
        }
        pos += 12 + length;
    }
}

// Whether a chunk before the image data declares more bytes than the file holds: libpng would
// allocate the declared length before finding the data missing.
bool chunkOverrunsData(const uint8_t* data, size_t size) {
    size_t pos = 8;
    while (pos + 12 <= size) {
        const uint32_t length = be32(data + pos);
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) return false;
        if (length > size - pos - 12) return true;
        pos += 12 + length;
    }
    return false;
}

}  // namespace

LoadResult decodePng(const uint8_t* data, size_t size, Bitmap& bitmap,
                     const DecodeOptions& options) {
    LoadResult result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (chunkOverrunsData(data, size)) {
        result.message = "Picture too large for its data";
        return result;
    }
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        result.message = image.message;
        return result;
    }
    if (!pictureSizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        result.message = "Picture too large";
        return result;
    }
    // The rows hold at least one bit a pixel and a filter byte, deflated at most deflateRatio
    // times: a file too short for that declares a picture it cannot hold.
    const uint64_t leastRows = pictureBytes(image.height, (uint64_t(image.width) + 7) / 8 + 1, 1);
    if (pictureBytes(image.width, image.height, 1) > uint64_t(options.limits.untrustedPixels) &&
        leastRows / uint64_t(options.limits.deflateRatio) > size) {
        png_image_free(&image);
        result.message = "Picture too large for its data";
        return result;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    MemoryBudget::Reservation held;
    if (!admitDecode(options, PNG_IMAGE_SIZE(image), held, result)) {
        png_image_free(&image);
        return result;
    }
    // 16-bit samples without gamma information are sRGB like 8-bit ones; libpng would take
    // them as linear and lighten the picture.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Bitmap picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.channels = alpha ? 4 : 3;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        result.message = image.message;
        png_image_free(&image);
        return result;
    }
    picture.dpiX = picture.dpiY = kDefaultDpi;
    readResolution(data, size, picture);
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "PNG";
    return result;
}

}  // namespace imaging::detail
