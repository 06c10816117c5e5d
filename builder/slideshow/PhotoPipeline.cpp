#include "builder/slideshow/PhotoPipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>

#include "builder/slideshow/BuildRules.h"
#include "builder/slideshow/OrderedPipeline.h"
#include "builder/slideshow/PhotoStep.h"
#include "common/JobBarrier.h"
#include "common/LoadGate.h"
#include "imaging/core/Bitmap.h"
#include "imaging/core/Budget.h"
#include "imaging/formats/FileSource.h"

namespace builder {
namespace {

// How long the calling thread waits for a photo before it lets messages through again.
constexpr std::chrono::milliseconds kWaitSlice{10};

}  // namespace

EncodedPhoto encodePhoto(const std::string& path, std::optional<int> percent,
                         const std::function<bool()>& cancelled, imaging::MemoryBudget* budget) {
    imaging::Bitmap bitmap;
    common::MemoryStream out;
    EncodedPhoto photo;
    photo.load = appendPhoto(path, percent, bitmap, out, cancelled, budget);
    photo.jpeg.assign(out.bytes.begin(), out.bytes.end());
    return photo;
}

namespace {

// A photo whose step threw: stored as a failed load, with the error as the reason. Memory that
// the other workers held is a passing reason.
EncodedPhoto failedPhoto(const std::exception_ptr& error) {
    EncodedPhoto photo;
    photo.load.message = common::describeError(error);
    photo.load.retry = common::isPassingError(error);
    imaging::Bitmap bitmap;
    imaging::setFailedPicture(bitmap);
    common::MemoryStream out;
    imaging::encodeJpeg(bitmap, out,
                        imaging::JpegEncodeOptions{.quality = 90, .optimizeHuffman = true});
    photo.jpeg.assign(out.bytes.begin(), out.bytes.end());
    return photo;
}

}  // namespace

size_t photosInFlight(unsigned workers) { return 2 * size_t(std::max(1u, workers)); }

std::optional<uint64_t> photoCost(const std::string& path, std::optional<int> percent) {
    imaging::detail::FileSource file(path);
    if (!file.ok()) return std::nullopt;
    imaging::LoadResult header;
    const std::optional<uint64_t> decode =
        imaging::jpegDecodeCost(file, photoLoadOptions(percent), &header);
    if (!decode) return std::nullopt;
    const PhotoSize full{header.fullWidth, header.fullHeight};
    const PhotoSize stored = percent ? newPhotoSize(full.width, full.height, *percent) : full;
    const uint64_t resampled =
        stored == full ? 0 : imaging::pictureBytes(stored.width, stored.height, 3);
    const uint64_t encode = optimizedHuffmanFits(stored.width, stored.height)
                                ? imaging::jpegEncodeCost(stored.width, stored.height)
                                : 0;
    return *decode + resampled + encode;
}

std::vector<uint64_t> storePhotosInOrder(const std::vector<std::string>& photos,
                                         std::optional<int> percent, unsigned workers,
                                         common::ByteSink& out, const StoreProgress& progress,
                                         const PhotoEncoder& encode, uint64_t budget,
                                         uint64_t* peakCost) {
    if (workers == 0) workers = defaultWorkerCount();
    std::vector<uint64_t> offsets(photos.size() + 1, 0);
    // Set before the pipeline stops on an error: the loads in work end early.
    std::atomic<bool> stopping{false};
    const std::function<bool()> cancelled = [&stopping] { return stopping.load(); };
    common::LoadGate gate;
    imaging::MemoryBudget decodes(kBuildDecodeBudget);
    const auto work = [&](size_t i) {
        const auto attempt = [&] {
            std::optional<EncodedPhoto> photo;
            common::runJob(
                [&] {
                    photo = encode ? encode(photos[i], percent, cancelled)
                                   : encodePhoto(photos[i], percent, cancelled, &decodes);
                },
                [&](std::exception_ptr error) { photo = failedPhoto(error); });
            if (!photo) throw std::bad_alloc();  // not even the failed picture could be made
            return std::move(*photo);
        };
        std::optional<EncodedPhoto> photo = common::loadWithRetry(
            gate, cancelled, attempt, [](const EncodedPhoto& p) { return p.load.retry; });
        if (!photo) throw std::runtime_error("Cancelled");  // the pipeline is stopping
        return std::move(*photo);
    };
    // A photo whose header tells nothing counts as a worker's share of the budget.
    const uint64_t share = budget / workers;
    OrderedPipeline<EncodedPhoto> pipeline(
        photos.size(), workers, photosInFlight(workers), work,
        [&photos, percent, share](size_t i) {
            return photoCost(photos[i], percent).value_or(share);
        },
        budget);
    struct StopLoads {
        std::atomic<bool>& stopping;
        common::LoadGate& gate;
        ~StopLoads() {
            stopping = true;
            gate.wake();
        }
    } stopLoads{stopping, gate};
    for (size_t i = 0; i < photos.size(); ++i) {
        if (progress.beforePhoto) progress.beforePhoto(i);
        std::optional<EncodedPhoto> photo;
        while (!(photo = pipeline.tryTake(kWaitSlice)))
            if (progress.whileWaiting) progress.whileWaiting();
        // Writing a photo of several megabytes and giving its memory back can take tens of
        // milliseconds while the workers keep the memory system busy: the waiting thread
        // lets messages through meanwhile.
        imaging::LoadResult load = std::move(photo->load);
        runWhileWaiting(
            [&] {
                out.write(photo->jpeg.data(), photo->jpeg.size());
                offsets[i + 1] = out.position();
                photo.reset();
            },
            progress.whileWaiting);
        if (progress.stored) progress.stored(i, load);
    }
    if (peakCost) *peakCost = pipeline.peakCostInWork();
    return offsets;
}

size_t PumpingSource::read(void* buffer, size_t count) {
    if (sincePump_ >= interval_) {
        sincePump_ = 0;
        if (pump_) pump_();
    }
    const size_t n = source_.read(buffer, count);
    sincePump_ += n;
    return n;
}

void runWhileWaiting(const std::function<void()>& job, const std::function<void()>& whileWaiting) {
    std::future<void> done = std::async(std::launch::async, job);
    while (done.wait_for(kWaitSlice) != std::future_status::ready)
        if (whileWaiting) whileWaiting();
    done.get();
}

}  // namespace builder
