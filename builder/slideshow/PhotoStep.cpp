#include "builder/slideshow/PhotoStep.h"

#include <optional>

#include "builder/slideshow/BuildRules.h"
#include "imaging/core/Jpeg.h"
#include "imaging/core/Resample.h"

namespace builder {

imaging::FileLoadOptions photoLoadOptions(std::optional<int> percent) {
    imaging::FileLoadOptions load;  // orientation adjusted, unknown checked
    if (percent && *percent < 100) load.minScale = *percent / 100.0;
    return load;
}

imaging::LoadResult appendPhoto(const std::string& path, std::optional<int> percent,
                                imaging::Bitmap& bitmap, common::ByteSink& out,
                                const std::function<bool()>& cancelled,
                                imaging::MemoryBudget* budget) {
    // The sizes below come from the full picture, so a JPEG decoded at a smaller DCT scale gives
    // the same size as one decoded whole.
    imaging::FileLoadOptions load = photoLoadOptions(percent);
    load.cancelled = cancelled;
    load.budget = budget;
    const imaging::LoadResult loaded = imaging::loadFromFile(path, bitmap, load);

    if (percent) {
        int width = bitmap.width;
        int height = bitmap.height;
        if (loaded.ok && loaded.fullWidth > 0 && loaded.fullHeight > 0) {
            width = loaded.fullWidth;
            height = loaded.fullHeight;
        }
        const PhotoSize size = newPhotoSize(width, height, *percent);
        // Both axes get the value derived from the horizontal resolution.
        const int dpi = newDpi(bitmap.dpiX, *percent);
        bitmap.dpiX = dpi;
        bitmap.dpiY = dpi;
        if (size.width != bitmap.width || size.height != bitmap.height)
            bitmap = imaging::resample(bitmap, size.width, size.height, imaging::Filter::Bicubic);
    }

    // What the photo holds from here until it is written (its pixels and the encoder's
    // coefficients) is reserved beside the other photos' decodes, so the workers together stay
    // within the budget after their decodes have given their estimates back.
    const bool optimized = optimizedHuffmanFits(bitmap.width, bitmap.height);
    std::optional<imaging::MemoryBudget::Reservation> held;
    if (budget) {
        const uint64_t bytes =
            imaging::pictureBytes(bitmap.width, bitmap.height, bitmap.channels) +
            (optimized ? imaging::jpegEncodeCost(bitmap.width, bitmap.height) : 0);
        held = budget->reserve(bytes, cancelled);
        if (!held) {
            imaging::LoadResult stopped;
            stopped.message = "Cancelled";
            return stopped;
        }
    }
    imaging::encodeJpeg(bitmap, out,
                        imaging::JpegEncodeOptions{.quality = 90, .optimizeHuffman = optimized});
    bitmap = imaging::Bitmap{};  // the next photo's pixels need not wait beside these
    return loaded;
}

bool optimizedHuffmanFits(int width, int height) {
    return imaging::jpegEncodeCost(width, height) <= kOptimizedHuffmanBytes;
}

}  // namespace builder
