#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {
// Photosites one byte of raw data can hold: eight at one bit each.
constexpr uint64_t kRawPixelsPerByte = 8;

// Asked at every step of LibRaw's work; non-zero stops it.
int onProgress(void* user, enum LibRaw_progress, int, int) {
    const auto* options = static_cast<const DecodeOptions*>(user);
    return options->cancelled && options->cancelled() ? 1 : 0;
}
}  // namespace

LoadResult decodeRaw(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    const uint64_t size = source.size();
    const auto stop = [&] { return options.cancelled && options.cancelled(); };
    if (stop()) {
        result.message = "Cancelled";
        return result;
    }
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_progress_handler(onProgress, const_cast<DecodeOptions*>(&options));
    auto& params = raw->imgdata.params;
    params.output_bps = 8;
    params.use_camera_wb = 1;
    params.user_flip = options.adjustOrientation ? -1 : 0;  // -1: as the file says
    // A thumbnail or a reduced build needs at most half the sensor's resolution.
    if ((options.boxWidth > 0 && options.boxHeight > 0) || options.minScale <= 0.5)
        params.half_size = 1;

    // LibRaw's own allocations stay within one decode's budget.
    params.max_raw_memory_mb =
        unsigned(std::min<uint64_t>(options.limits.decodeBytes >> 20, 65535));

    MemoryBudget::Reservation held;
    // Through our open descriptor (its name in /proc), read as LibRaw goes, never whole: a
    // buffered-size limit of 0 gives its stdio stream for every file.
    const std::string name = "/proc/self/fd/" + std::to_string(source.fd());
    int rc = raw->open_file(name.c_str(), 0);
    if (rc == LIBRAW_SUCCESS) {
        const auto& sizes = raw->imgdata.sizes;
        if (!pictureSizeAllowed(sizes.raw_width, sizes.raw_height) ||
            !pictureSizeAllowed(sizes.width, sizes.height)) {
            result.message = "Picture too large";
            return result;
        }
        // Every sensor format spends at least a bit on a photosite; a file far shorter than its
        // sensor claims is refused before the raw data is unpacked.
        if (!dataCanHold(pictureBytes(sizes.raw_width, sizes.raw_height, 1), size,
                         kRawPixelsPerByte, options.limits)) {
            result.message = "Picture too large for its data";
            return result;
        }
        // Raw photosites (16 bits, up to four a pixel), the developed picture (four 16-bit
        // samples a pixel, a quarter of them at half size) and the 8-bit result.
        const int64_t pixels = int64_t(sizes.width) * sizes.height;
        const uint64_t developed = pictureBytes(pixels, params.half_size ? 2 : 8, 1);
        const uint64_t cost = pictureBytes(sizes.raw_width, sizes.raw_height, 8) + developed +
                              pictureBytes(pixels, 3, 1);
        if (!admitDecode(options, cost, held, result)) return result;
        rc = stop() ? LIBRAW_CANCELLED_BY_CALLBACK : raw->unpack();
    }
    if (rc == LIBRAW_SUCCESS) rc = stop() ? LIBRAW_CANCELLED_BY_CALLBACK : raw->dcraw_process();
    if (rc == LIBRAW_CANCELLED_BY_CALLBACK || stop()) {
        result.message = "Cancelled";
        return result;
    }
    if (rc != LIBRAW_SUCCESS) {
        result.message = libraw_strerror(rc);
        return result;
    }
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    if (!image) {
        result.message = libraw_strerror(error);
        return result;
    }
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> holder(
        image, LibRaw::dcraw_clear_mem);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 3 && image->colors != 1)) {
        result.message = "Unsupported raw output";
        return result;
    }
    Bitmap picture(image->width, image->height, 3);
    const uint8_t* in = image->data;
    if (image->colors == 3) {
        std::copy(in, in + picture.pixels.size(), picture.pixels.begin());
    } else {
        for (size_t i = 0, n = size_t(image->width) * image->height; i < n; ++i)
            picture.pixels[i * 3] = picture.pixels[i * 3 + 1] = picture.pixels[i * 3 + 2] = in[i];
    }
    picture.dpiX = picture.dpiY = kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "camera raw";
    const int flip = raw->imgdata.sizes.flip;  // 0, 3 (180), 5 (90 CCW), 6 (90 CW)
    result.orientation = flip == 3 ? 3 : flip == 5 ? 8 : flip == 6 ? 6 : 1;
    return result;
}

}  // namespace imaging::detail
