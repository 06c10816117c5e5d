#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ByteStream.h"
#include "imaging/core/Jpeg.h"

namespace builder {

struct EncodedPhoto {
    std::vector<uint8_t> jpeg;  // one complete JPEG stream
    imaging::LoadResult load;   // the load's outcome; a failed load still gives a JPEG
};

// One photo of a build: the per-photo step of appendPhoto on a bitmap of its own. Touches nothing
// but the file it reads, so any number may run at once. Stops once `cancelled` returns true;
// its decode reserves what it holds from `budget` when given.
EncodedPhoto encodePhoto(const std::string& path, std::optional<int> percent,
                         const std::function<bool()>& cancelled = {},
                         imaging::MemoryBudget* budget = nullptr);

// The photo step as the build runs it (encodePhoto, or a stand-in in tests).
using PhotoEncoder = std::function<EncodedPhoto(const std::string& path, std::optional<int> percent,
                                                const std::function<bool()>& cancelled)>;

// Photos started and not yet taken in turn, two per worker: those in work and the encoded ones
// waiting for their turn. The photo being written is held besides.
size_t photosInFlight(unsigned workers);

// What the photos in work at one time may cost together (see photoCost). Encoded photos that
// wait for their turn hold only their JPEG bytes, which it does not count.
inline constexpr uint64_t kPhotoBudget = uint64_t(640) << 20;

// What the decodes of the build's workers may hold together, as each decoder estimates it
// (a library's own cache included), beside the estimate above: a decode that does not fit waits.
inline constexpr uint64_t kBuildDecodeBudget = uint64_t(640) << 20;

// The bytes that storing the photo at `path` holds at its peak, as far as a JPEG header tells:
// what the decoder reserves for the load (imaging::jpegDecodeCost: the decoded picture at its
// scale, a turned copy, a progressive file's coefficients), the resampled picture and the
// encoder's coefficients. Nothing for a file that is not a JPEG or whose header tells nothing.
std::optional<uint64_t> photoCost(const std::string& path, std::optional<int> percent);

struct StoreProgress {
    // Runs before the build waits for photo i (0-based), on the calling thread.
    std::function<void(size_t i)> beforePhoto;
    // Runs on the calling thread while it waits for a photo, at least every few milliseconds.
    std::function<void()> whileWaiting;
    // Runs once photo i is written, with its load's outcome.
    std::function<void(size_t i, const imaging::LoadResult& load)> stored;
};

// Encodes `photos` on `workers` threads of its own (0: the machine's cores) and appends them to
// `out` strictly in list order, so that the bytes are those of one photo after another. Returns
// the offset table: entry 0 is 0, entry i + 1 is `out`'s position after photo i. A load that
// failed for a shared, passing reason (LoadResult::retry, or out of memory) runs again alone, a
// bounded number of times, before anything of it is stored. The decodes share
// kBuildDecodeBudget. A failed load stores the failed-load picture, as encodePhoto does; so does
// a photo whose step threw, with the error as its load's message. An error of a write to `out`
// or of a callback stops the workers (their loads are cancelled), waits for them and passes
// through; the photos before it have been written. `encode` stands in for encodePhoto when given.
// The photos in work at one time cost at most `budget` together (photoCost; a photo dearer than
// the budget works alone); `peakCost`, when given, receives the most they cost together.
std::vector<uint64_t> storePhotosInOrder(const std::vector<std::string>& photos,
                                         std::optional<int> percent, unsigned workers,
                                         common::ByteSink& out, const StoreProgress& progress = {},
                                         const PhotoEncoder& encode = {},
                                         uint64_t budget = kPhotoBudget,
                                         uint64_t* peakCost = nullptr);

// A source that runs `pump` before each read once `interval` bytes have been read since the last
// pump: a long copy on the window's thread then lets window messages through as it goes.
class PumpingSource final : public common::ByteSource {
public:
    PumpingSource(common::ByteSource& source, std::function<void()> pump,
                  uint64_t interval = uint64_t(1) << 20)
        : source_(source), pump_(std::move(pump)), interval_(interval) {}
    uint64_t size() const override { return source_.size(); }
    uint64_t position() const override { return source_.position(); }
    void seek(uint64_t position) override { source_.seek(position); }
    size_t read(void* buffer, size_t count) override;

private:
    common::ByteSource& source_;
    std::function<void()> pump_;
    uint64_t interval_;
    uint64_t sincePump_ = 0;
};

// Runs `job` on a thread of its own and `whileWaiting` on the calling thread every few
// milliseconds until the job has ended; the job's error passes through. A long flush to the disk
// then leaves the window free to repaint.
void runWhileWaiting(const std::function<void()>& job, const std::function<void()>& whileWaiting);

}  // namespace builder
