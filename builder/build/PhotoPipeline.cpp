/*
 * Encodes photos to JPEG on worker threads and writes them to a sink in list order.
 * storePhotosInOrder feeds encodePhoto through an OrderedPipeline and takes each photo on the
 * calling thread, between the progress hooks. PumpingSource calls its pump between reads.
 */
#include "builder/build/PhotoPipeline.h"

#include <algorithm>
#include <chrono>

#include "builder/build/OrderedPipeline.h"
#include "builder/build/PhotoStep.h"
#include "imaging/core/Bitmap.h"

namespace builder {
namespace {

// How long the calling thread waits for a photo before it lets messages through again.
constexpr std::chrono::milliseconds kWaitSlice{10};

}  // namespace

EncodedPhoto encodePhoto(const std::string& path, std::optional<int> percent) {
    imaging::Bitmap bitmap;
    common::MemoryStream out;
    EncodedPhoto photo;
    photo.load = appendPhoto(path, percent, bitmap, out);
    photo.jpeg.assign(out.bytes.begin(), out.bytes.end());
    return photo;
}

// One worker or zero gives a window of 2; four workers let 8 photos be started and not yet taken.
size_t photosInFlight(unsigned workers) { return 2 * size_t(std::max(1u, workers)); }

std::vector<uint64_t> storePhotosInOrder(const std::vector<std::string>& photos,
                                         std::optional<int> percent, unsigned workers,
                                         common::ByteSink& out, const StoreProgress& progress) {
    if (workers == 0) workers = defaultWorkerCount();
    // Photo i spans offsets[i] to offsets[i + 1]; with no photos the table is a single 0.
    std::vector<uint64_t> offsets(photos.size() + 1, 0);
    OrderedPipeline<EncodedPhoto> pipeline(
        photos.size(), workers, photosInFlight(workers),
        [&photos, percent](size_t i) { return encodePhoto(photos[i], percent); });
    for (size_t i = 0; i < photos.size(); ++i) {
        if (progress.beforePhoto) progress.beforePhoto(i);
        std::optional<EncodedPhoto> photo;
        // tryTake gives up after 10 ms without the next photo, so whileWaiting runs about that
        // often; an item's error is rethrown here.
        while (!(photo = pipeline.tryTake(kWaitSlice)))
            if (progress.whileWaiting) progress.whileWaiting();
        out.write(photo->jpeg.data(), photo->jpeg.size());
        offsets[i + 1] = out.position();
        if (progress.stored) progress.stored(i, photo->load);
    }
    return offsets;
}

size_t PumpingSource::read(void* buffer, size_t count) {
    // The pump runs before a read, once interval_ bytes have passed since the last pump.
    if (sincePump_ >= interval_) {
        sincePump_ = 0;
        if (pump_) pump_();
    }
    const size_t n = source_.read(buffer, count);
    sincePump_ += n;
    return n;
}

}  // namespace builder
