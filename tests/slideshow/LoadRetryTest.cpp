#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BuildFixtures.h"
#include "PipelineSupport.h"
#include "builder/slideshow/PhotoPipeline.h"
#include "common/LoadGate.h"
#include "imaging/core/Jpeg.h"

namespace buildtest {
namespace {

// What the stand-in photo step does on each call for one photo.
enum class Step { Encode, AskRetry, OutOfMemory, Throw };

struct RetryCase {
    const char* name;
    std::vector<Step> script;  // per call; the last entry repeats
    int calls;                 // how often the step runs for that photo
    bool stored;               // whether its own picture ends in the store
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class LoadRetry : public ::testing::TestWithParam<RetryCase> {
protected:
    void SetUp() override {
        writeJpeg(dir / "wide.jpg", pattern(640, 480, 96, 96));
        writePng(dir / "tall.png", pattern(300, 500, 72, 72));
        writeTiff(dir / "square.tif", pattern(256, 256, 300, 300));
        writeJpeg(dir / "small.jpg", pattern(120, 90, 96, 96));
        photos = {dir / "wide.jpg", dir / "tall.png", dir / "square.tif", dir / "small.jpg"};
    }

    ScratchDir dir{"retry"};
    std::vector<std::string> photos;
};

// A photo whose load fails for a passing reason runs again, alone, and is stored with its own
// pixels, never as the failed-load picture; one that keeps failing so is stored as failed after
// a bounded number of runs; a step that throws is a failed photo and the build goes on.
TEST_P(LoadRetry, PassingFailuresRunAgainAloneBeforeAnythingIsStored) {
    const RetryCase& c = GetParam();
    const size_t scripted = 2;  // the square TIFF
    std::mutex mutex;
    std::map<std::string, int> calls;
    int active = 0, crowdedRetries = 0;
    const builder::PhotoEncoder encode = [&](const std::string& path, std::optional<int> percent,
                                             const std::function<bool()>& cancelled) {
        int call = 0;
        {
            std::lock_guard lock(mutex);
            call = ++calls[path];
            ++active;
            if (call > 1 && active > 1) ++crowdedRetries;
        }
        struct Done {
            std::mutex& m;
            int& active;
            ~Done() {
                std::lock_guard lock(m);
                --active;
            }
        } done{mutex, active};
        const Step step = path != photos[scripted]
                              ? Step::Encode
                              : c.script[std::min(size_t(call), c.script.size()) - 1];
        switch (step) {
            case Step::OutOfMemory:
                throw std::bad_alloc();
            case Step::Throw:
                throw std::runtime_error("broken");
            case Step::AskRetry: {
                // What a library's shared resource limit gives: a failed load asking for a retry.
                builder::EncodedPhoto failed = builder::encodePhoto(dir / "missing.jpg", percent);
                failed.load.message = "cache resources exhausted";
                failed.load.retry = true;
                return failed;
            }
            case Step::Encode:
                break;
        }
        return builder::encodePhoto(path, percent, cancelled);
    };

    std::vector<imaging::LoadResult> loads(photos.size());
    builder::StoreProgress progress;
    progress.stored = [&](size_t i, const imaging::LoadResult& load) { loads[i] = load; };
    common::MemoryStream out;
    const std::vector<uint64_t> offsets =
        builder::storePhotosInOrder(photos, 55, 4, out, progress, encode);

    ASSERT_EQ(offsets.size(), photos.size() + 1);
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i]);
        const std::vector<uint8_t> stored(out.bytes.begin() + ptrdiff_t(offsets[i]),
                                          out.bytes.begin() + ptrdiff_t(offsets[i + 1]));
        imaging::Bitmap picture;
        ASSERT_TRUE(imaging::decodeJpeg(stored.data(), stored.size(), picture).ok);
        if (i != scripted || c.stored) {
            EXPECT_TRUE(loads[i].ok) << loads[i].message;
            EXPECT_EQ(stored, builder::encodePhoto(photos[i], 55).jpeg);
            EXPECT_GT(picture.width, 1);
        } else {
            EXPECT_FALSE(loads[i].ok);
            EXPECT_FALSE(loads[i].message.empty());
            EXPECT_EQ(picture.width, 1);
            EXPECT_EQ(picture.height, 1);
        }
        EXPECT_EQ(calls[photos[i]], i == scripted ? c.calls : 1);
    }
    EXPECT_EQ(crowdedRetries, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LoadRetry,
    ::testing::Values(RetryCase{"RetryOnce", {Step::AskRetry, Step::Encode}, 2, true},
                      RetryCase{"OutOfMemoryOnce", {Step::OutOfMemory, Step::Encode}, 2, true},
                      RetryCase{
                          "RetryTwice", {Step::AskRetry, Step::AskRetry, Step::Encode}, 3, true},
                      RetryCase{"AlwaysRetry", {Step::AskRetry}, common::kLoadAttempts, false},
                      RetryCase{"Throws", {Step::Throw}, 1, false}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// Fails every write, as a full disk does.
class FullDisk final : public common::ByteSink {
public:
    uint64_t position() const override { return 0; }
    void write(const void*, size_t) override {
        throw std::runtime_error("No space left on device");
    }
};

// An error of the build stops the loads at work: a photo held in the middle of its load sees its
// cancel token turn true and ends without finishing.
TEST(LoadCancel, AnErrorOfTheBuildStopsTheLoadsAtWork) {
    ScratchDir dir{"cancel"};
    writeJpeg(dir / "first.jpg", pattern(64, 48, 96, 96));
    const std::vector<std::string> photos = {dir / "first.jpg", dir / "held.jpg"};
    std::atomic<bool> heldStarted{false}, heldCancelled{false}, heldFinished{false};
    const builder::PhotoEncoder encode = [&](const std::string& path, std::optional<int> percent,
                                             const std::function<bool()>& cancelled) {
        if (path == photos[0]) {
            // The first photo comes (and its write fails) only once the second is at work.
            EXPECT_TRUE(waitUntil([&] { return heldStarted.load(); }));
            return builder::encodePhoto(path, percent, cancelled);
        }
        heldStarted = true;
        if (waitUntil([&] { return cancelled(); }))
            heldCancelled = true;
        else
            heldFinished = true;
        return builder::EncodedPhoto{};
    };
    FullDisk disk;
    EXPECT_THROW(builder::storePhotosInOrder(photos, std::nullopt, 2, disk, {}, encode),
                 std::runtime_error);
    EXPECT_TRUE(heldStarted.load());
    EXPECT_TRUE(heldCancelled.load());
    EXPECT_FALSE(heldFinished.load());
}

}  // namespace
}  // namespace buildtest
