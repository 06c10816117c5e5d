#include "builder/slideshow/PhotoPipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>

#include "builder/slideshow/OrderedPipeline.h"
#include "builder/slideshow/PhotoStep.h"
#include "common/JobBarrier.h"
#include "common/LoadGate.h"
#include "imaging/core/Bitmap.h"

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

std::optional<std::pair<uint32_t, uint32_t>> jpegSize(const std::string& path) {
    // Never waits: a pipe or a device in place of a photo tells nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return std::nullopt;
    }
    FILE* f = file.get();
    if (std::fgetc(f) != 0xFF || std::fgetc(f) != 0xD8) return std::nullopt;
    for (;;) {
        int c = std::fgetc(f);
        if (c != 0xFF) return std::nullopt;
        while (c == 0xFF) c = std::fgetc(f);                          // fill bytes
        if (c == EOF || c == 0xD9 || c == 0xDA) return std::nullopt;  // no frame before the scan
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;          // markers without a length
        uint8_t head[7];
        if (std::fread(head, 1, 2, f) != 2) return std::nullopt;
        const int length = head[0] << 8 | head[1];
        if (length < 2) return std::nullopt;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame) {
            if (length < 8 || std::fread(head + 2, 1, 5, f) != 5) return std::nullopt;
            const uint32_t height = uint32_t(head[3] << 8 | head[4]);
            const uint32_t width = uint32_t(head[5] << 8 | head[6]);
            if (width == 0 || height == 0) return std::nullopt;
            return std::pair(width, height);
        }
        if (std::fseek(f, length - 2, SEEK_CUR) != 0) return std::nullopt;
    }
}

std::optional<uint64_t> photoCost(const std::string& path, std::optional<int> percent) {
    const auto size = jpegSize(path);
    if (!size) return std::nullopt;
    const double pixels = double(size->first) * double(size->second);
    constexpr double kRgb = 3, kCoefficients = 3;  // 4:2:0, two bytes a coefficient
    if (!percent || *percent >= 100) return uint64_t(pixels * (kRgb + kCoefficients));
    const double p = *percent / 100.0;
    const double scale = std::ceil(8 * p) / 8;  // the decoder's smallest N/8 that covers p
    const double decoded = pixels * scale * scale * kRgb;
    const double out = pixels * p * p;
    return uint64_t(decoded + out * (kRgb + kCoefficients));
}

std::vector<uint64_t> storePhotosInOrder(const std::vector<std::string>& photos,
                                         std::optional<int> percent, unsigned workers,
                                         common::ByteSink& out, const StoreProgress& progress,
                                         const PhotoEncoder& encode) {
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
    const uint64_t share = kPhotoBudget / workers;
    OrderedPipeline<EncodedPhoto> pipeline(
        photos.size(), workers, photosInFlight(workers), work,
        [&photos, percent, share](size_t i) {
            return photoCost(photos[i], percent).value_or(share);
        },
        kPhotoBudget);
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
