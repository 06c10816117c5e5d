#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildFixtures.h"
#include "PipelineSupport.h"
#include "builder/slideshow/PhotoPipeline.h"
#include "builder/slideshow/PhotoStep.h"
#include "tests/imaging/TestPictures.h"

namespace buildtest {
namespace {

// Fails the write that would take it past `limit` bytes, as a full disk does.
class FullDisk final : public common::ByteSink {
public:
    explicit FullDisk(uint64_t limit) : limit_(limit) {}
    uint64_t position() const override { return bytes.size(); }
    void write(const void* buffer, size_t count) override {
        if (bytes.size() + count > limit_) throw std::runtime_error("No space left on device");
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t limit_;
};

class PhotoPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        writeJpeg(dir / "wide.jpg", pattern(640, 480, 96, 96));
        const std::vector<uint8_t> turned =
            imaging::test::jpegWithOrientation(imaging::test::halves(320, 200), 6);
        writeAll(dir / "turned6.jpg", std::string(turned.begin(), turned.end()));
        writeAll(dir / "broken.jpg", "no picture in here");
        writePng(dir / "tall.png", pattern(300, 500, 72, 72));
        writeTiff(dir / "square.tif", pattern(256, 256, 300, 300));
        photos = {dir / "wide.jpg", dir / "turned6.jpg", dir / "broken.jpg",
                  dir / "tall.png", dir / "square.tif",  dir / "wide.jpg"};
    }

    // One photo after another through one bitmap, on this thread.
    std::vector<uint8_t> oneAfterAnother(std::optional<int> percent) const {
        imaging::Bitmap bitmap;
        common::MemoryStream out;
        for (const std::string& path : photos) builder::appendPhoto(path, percent, bitmap, out);
        return std::vector<uint8_t>(out.bytes.begin(), out.bytes.end());
    }

    ScratchDir dir{"pipeline"};
    std::vector<std::string> photos;
};

TEST_F(PhotoPipeline, AnyNumberOfWorkersStoresTheBytesOfOnePhotoAfterAnother) {
    for (const std::optional<int> percent :
         {std::optional<int>(), std::optional<int>(55), std::optional<int>(100)}) {
        SCOPED_TRACE(percent ? std::to_string(*percent) + " percent" : "no resize");
        const std::vector<uint8_t> expected = oneAfterAnother(percent);
        std::vector<uint64_t> firstOffsets;
        for (const unsigned workers : {1u, 2u, 5u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            common::MemoryStream out;
            const std::vector<uint64_t> offsets =
                builder::storePhotosInOrder(photos, percent, workers, out);
            EXPECT_TRUE(std::vector<uint8_t>(out.bytes.begin(), out.bytes.end()) == expected)
                << out.bytes.size() << " vs " << expected.size();
            ASSERT_EQ(offsets.size(), photos.size() + 1);
            EXPECT_EQ(offsets.front(), 0u);
            EXPECT_EQ(offsets.back(), expected.size());
            if (firstOffsets.empty()) firstOffsets = offsets;
            EXPECT_EQ(offsets, firstOffsets);
        }
        // The turned photo is stored upright, the broken one as the failed-load picture.
        const std::vector<uint8_t> turned = builder::encodePhoto(photos[1], percent).jpeg;
        imaging::Bitmap upright;
        ASSERT_TRUE(imaging::decodeJpeg(turned.data(), turned.size(), upright).ok);
        EXPECT_LT(upright.width, upright.height);
        const builder::EncodedPhoto broken = builder::encodePhoto(photos[2], percent);
        EXPECT_FALSE(broken.load.ok);
        EXPECT_EQ(broken.jpeg.size(), firstOffsets[3] - firstOffsets[2]);
    }
}

TEST_F(PhotoPipeline, ProgressRunsOnTheCallingThreadInOrder) {
    common::MemoryStream reference;
    const std::vector<uint64_t> offsets = builder::storePhotosInOrder(photos, 55, 1, reference);
    std::vector<size_t> turns, storedTurns;
    std::vector<bool> loaded;
    std::vector<uint64_t> writtenBefore;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    common::MemoryStream out;
    builder::storePhotosInOrder(
        photos, 55, 3, out,
        {.beforePhoto =
             [&](size_t i) {
                 elsewhere |= std::this_thread::get_id() != caller;
                 turns.push_back(i);
                 writtenBefore.push_back(out.bytes.size());
             },
         .whileWaiting = [&] { elsewhere |= std::this_thread::get_id() != caller; },
         .stored =
             [&](size_t i, const imaging::LoadResult& load) {
                 elsewhere |= std::this_thread::get_id() != caller;
                 EXPECT_EQ(out.bytes.size(), offsets[i + 1]);
                 storedTurns.push_back(i);
                 loaded.push_back(load.ok);
             }});
    EXPECT_EQ(turns, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(storedTurns, turns);
    EXPECT_EQ(loaded, (std::vector<bool>{true, true, false, true, true, true}));
    // Photo i's turn comes when every photo before it, and nothing of it, is written.
    EXPECT_EQ(writtenBefore, std::vector<uint64_t>(offsets.begin(), offsets.end() - 1));
    EXPECT_FALSE(elsewhere);
}

// A write that fails in the middle: the error passes through, the photos before it are written
// whole, and the workers have ended.
TEST_F(PhotoPipeline, AWriteErrorStopsTheWorkersAndKeepsWhatWasWritten) {
    const std::vector<uint8_t> all = oneAfterAnother(std::nullopt);
    common::MemoryStream reference;
    const std::vector<uint64_t> offsets =
        builder::storePhotosInOrder(photos, std::nullopt, 1, reference);
    const size_t before = threadCount();
    FullDisk disk(offsets[3] + 10);  // the fourth photo does not fit
    int turns = 0;
    builder::StoreProgress progress;
    progress.beforePhoto = [&](size_t) { ++turns; };
    try {
        builder::storePhotosInOrder(photos, std::nullopt, 4, disk, progress);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
    EXPECT_EQ(turns, 4);
    EXPECT_TRUE(disk.bytes == std::vector<uint8_t>(all.begin(), all.begin() + long(offsets[3])));
    EXPECT_EQ(threadCount(), before) << "no worker outlives the error";
}

}  // namespace
}  // namespace buildtest

namespace buildtest {
namespace {

// A long copy lets messages through every `interval` bytes, and passes every byte on unchanged.
TEST(PumpingSource, PumpsEveryIntervalAndPassesTheBytesOn) {
    std::string data(3000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    common::MemoryStream source(data);
    std::vector<uint64_t> pumpedAt;
    builder::PumpingSource pumping(
        source, [&] { pumpedAt.push_back(source.position()); }, 1000);
    EXPECT_EQ(pumping.size(), 3000u);
    std::string copy;
    char buffer[300];
    while (const size_t n = pumping.read(buffer, sizeof buffer)) copy.append(buffer, n);
    EXPECT_EQ(copy, data);
    EXPECT_EQ(pumpedAt, (std::vector<uint64_t>{1200, 2400}));
    pumping.seek(100);
    EXPECT_EQ(source.position(), 100u);
}

}  // namespace
}  // namespace buildtest

namespace buildtest {
namespace {

TEST_F(PhotoPipeline, TheFrameHeaderGivesTheSize) {
    writeAll(dir / "soi-only.jpg", "\xff\xd8\xff");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // nobody writes: must not wait
    struct Case {
        std::string name;
        std::optional<std::pair<uint32_t, uint32_t>> size;
    } cases[] = {
        {"wide.jpg", std::pair(640u, 480u)},
        {"turned6.jpg", std::pair(320u, 200u)},  // as stored, past the Exif block
        {"tall.png", std::nullopt},
        {"broken.jpg", std::nullopt},
        {"soi-only.jpg", std::nullopt},
        {"missing.jpg", std::nullopt},
        {"pipe.jpg", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(builder::jpegSize(dir / c.name), c.size) << c.name;
}

TEST_F(PhotoPipeline, ACostCoversPixelsAndCoefficients) {
    const uint64_t pixels = 640 * 480;
    EXPECT_EQ(builder::photoCost(dir / "wide.jpg", std::nullopt), pixels * 6);
    EXPECT_EQ(builder::photoCost(dir / "wide.jpg", 100), pixels * 6);
    // At 55 percent: decoded at 5/8, then 0.55 x 0.55 of the pixels resampled and encoded.
    EXPECT_EQ(builder::photoCost(dir / "wide.jpg", 55), uint64_t(pixels * 25 / 64 * 3) + 557568u);
    EXPECT_EQ(builder::photoCost(dir / "tall.png", 55), std::nullopt);
}

}  // namespace
}  // namespace buildtest

namespace buildtest {
namespace {

// The job runs elsewhere while the caller lets messages through: here the job can only end once
// the caller's waiting has run.
TEST(RunWhileWaiting, TheCallerKeepsWaitingAndTheErrorComesThrough) {
    Gate gate;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id jobThread = caller;
    int waits = 0;
    builder::runWhileWaiting(
        [&] {
            jobThread = std::this_thread::get_id();
            gate.wait();
        },
        [&] {
            ++waits;
            gate.open();
        });
    EXPECT_NE(jobThread, caller);
    EXPECT_GE(waits, 1);
    try {
        builder::runWhileWaiting([] { throw std::runtime_error("Cannot write file"); }, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot write file");
    }
}

}  // namespace
}  // namespace buildtest
