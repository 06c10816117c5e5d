#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildFixtures.h"
#include "PipelineSupport.h"
#include "builder/slideshow/BuildRules.h"
#include "builder/slideshow/PhotoPipeline.h"
#include "builder/slideshow/PhotoStep.h"
#include "imaging/core/Budget.h"
#include "imaging/core/Jpeg.h"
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

    BuildPhotos dir;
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
                builder::storePhotosInOrder(photos, percent, workers, out, withDeadline());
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
    const std::vector<uint64_t> offsets =
        builder::storePhotosInOrder(photos, 55, 1, reference, withDeadline());
    std::vector<size_t> turns, storedTurns;
    std::vector<bool> loaded;
    std::vector<uint64_t> writtenBefore;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    common::MemoryStream out;
    builder::storePhotosInOrder(
        photos, 55, 3, out,
        withDeadline({.beforePhoto =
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
                          }}));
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
        builder::storePhotosInOrder(photos, std::nullopt, 1, reference, withDeadline());
    const size_t before = threadCount();
    FullDisk disk(offsets[3] + 10);  // the fourth photo does not fit
    int turns = 0;
    builder::StoreProgress progress;
    progress.beforePhoto = [&](size_t) { ++turns; };
    try {
        builder::storePhotosInOrder(photos, std::nullopt, 4, disk, withDeadline(progress));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
    EXPECT_EQ(turns, 4);
    EXPECT_TRUE(disk.bytes == std::vector<uint8_t>(all.begin(), all.begin() + long(offsets[3])));
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }))
        << "a worker outlived the error";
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

// A photo costs what its JPEG header lets the decoder foresee; a file that tells nothing costs
// nothing known, and asking never waits on it.
TEST_F(PhotoPipeline, OnlyAJpegHeaderGivesACost) {
    writeAll(dir / "soi-only.jpg", "\xff\xd8\xff");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // nobody writes: must not wait
    struct Case {
        std::string name;
        bool known;
    } cases[] = {
        {"wide.jpg", true},     {"turned6.jpg", true}, {"tall.png", false},
        {"square.tif", false},  {"broken.jpg", false}, {"soi-only.jpg", false},
        {"missing.jpg", false}, {"pipe.jpg", false},
    };
    for (const Case& c : cases)
        for (const std::optional<int> percent : {std::optional<int>(), std::optional<int>(55)})
            EXPECT_EQ(builder::photoCost(dir / c.name, percent).has_value(), c.known) << c.name;
}

// The build's cost is the decoder's: a progressive photo holds its coefficients while it is read
// in, so it costs more than the same picture saved baseline; a photo shrunk on the way costs
// less than one stored whole; a bigger picture costs more.
TEST_F(PhotoPipeline, ACostFollowsWhatTheDecodeHolds) {
    const imaging::Bitmap picture = pattern(1024, 768, 96, 96);
    writeJpeg(dir / "baseline.jpg", picture);
    writeProgressiveJpeg(dir / "progressive.jpg", picture);
    writeJpeg(dir / "bigger.jpg", pattern(2048, 1536, 96, 96));
    for (const std::optional<int> percent :
         {std::optional<int>(), std::optional<int>(55), std::optional<int>(100)}) {
        SCOPED_TRACE(percent ? std::to_string(*percent) + " percent" : "no resize");
        const auto baseline = builder::photoCost(dir / "baseline.jpg", percent);
        const auto progressive = builder::photoCost(dir / "progressive.jpg", percent);
        const auto bigger = builder::photoCost(dir / "bigger.jpg", percent);
        ASSERT_TRUE(baseline && progressive && bigger);
        EXPECT_GT(*progressive, *baseline);
        EXPECT_GT(*bigger, *baseline);
        // Every picture the step holds is in it: at least the decoded pixels (at 55 percent
        // the decoder reads at 5/8 scale, 640 x 480) and the stored ones besides.
        const uint64_t decoded = percent && *percent < 100 ? 640 * 480 * 3 : 1024 * 768 * 3;
        const uint64_t stored = percent && *percent < 100 ? 563 * 422 * 3 : 0;
        EXPECT_GE(*baseline, decoded + stored);
    }
    EXPECT_LT(*builder::photoCost(dir / "baseline.jpg", 55),
              *builder::photoCost(dir / "baseline.jpg", std::nullopt));
    // The progressive photo loads, and is stored as the baseline one is.
    EXPECT_TRUE(builder::encodePhoto(dir / "progressive.jpg", 55).load.ok);
}

// The photos in work at one time never cost more than the build's budget together, however
// many workers wait: with a budget of one photo they work one at a time, and the bytes stored
// are those of one photo after another.
TEST_F(PhotoPipeline, PhotosInWorkStayWithinTheBudget) {
    writeJpeg(dir / "big.jpg", pattern(1600, 1200, 96, 96));
    const std::vector<std::string> many(8, dir / "big.jpg");
    const std::optional<uint64_t> one = builder::photoCost(dir / "big.jpg", 55);
    ASSERT_TRUE(one);
    common::MemoryStream alone, together;
    uint64_t peakAlone = 0, peak = 0;
    builder::storePhotosInOrder(many, 55, 1, alone, withDeadline(), {}, builder::kPhotoBudget,
                                &peakAlone);
    builder::storePhotosInOrder(many, 55, 4, together, withDeadline(), {}, *one, &peak);
    EXPECT_EQ(peakAlone, *one);
    EXPECT_EQ(peak, *one) << "more than one photo was in work within a budget of one";
    EXPECT_TRUE(together.bytes == alone.bytes);
    // Room for two and a half: two at a time at most.
    common::MemoryStream two;
    builder::storePhotosInOrder(many, 55, 4, two, withDeadline(), {}, *one * 5 / 2, &peak);
    EXPECT_LE(peak, *one * 2);
    EXPECT_GE(peak, *one);
    EXPECT_TRUE(two.bytes == alone.bytes);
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

namespace buildtest {
namespace {

// A photo's pixels and the encoder's coefficients are held until the photo is written: they are
// reserved in the workers' budget while the encoder writes (the decode has given its own estimate
// back by then), and all of it is given back once the photo is written. The photo comes out the
// same with or without a budget.
TEST(PhotoStep, WhatAPhotoHoldsUntilItIsWrittenIsReserved) {
    // Notes what the budget holds at each write of the encoder.
    struct Watching final : common::ByteSink {
        const imaging::MemoryBudget* budget = nullptr;
        uint64_t leastHeld = ~uint64_t(0);
        common::MemoryStream bytes;
        uint64_t position() const override { return bytes.position(); }
        void write(const void* buffer, size_t count) override {
            leastHeld = std::min(leastHeld, budget->reserved());
            bytes.write(buffer, count);
        }
    };
    BuildPhotos dir;
    const std::string png = dir / "tall.png";
    for (const std::optional<int> percent : {std::optional<int>(), std::optional<int>(55)}) {
        SCOPED_TRACE(percent ? "55 percent" : "no resize");
        imaging::Bitmap bitmap;
        common::MemoryStream plain;
        builder::appendPhoto(png, percent, bitmap, plain);
        imaging::MemoryBudget budget(uint64_t(1) << 30);
        Watching out;
        out.budget = &budget;
        const imaging::LoadResult loaded =
            builder::appendPhoto(png, percent, bitmap, out, {}, &budget);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        EXPECT_TRUE(plain.bytes == out.bytes.bytes);
        const builder::PhotoSize full{loaded.fullWidth, loaded.fullHeight};
        const builder::PhotoSize stored =
            percent ? builder::newPhotoSize(full.width, full.height, *percent) : full;
        EXPECT_GE(out.leastHeld, imaging::pictureBytes(stored.width, stored.height, 3) +
                                     imaging::jpegEncodeCost(stored.width, stored.height));
        EXPECT_EQ(budget.reserved(), 0u);
    }
}

// Camera photos are written with optimised Huffman tables; a picture whose coefficients would
// hold about its size again beyond any camera photo is written in one pass.
TEST(PhotoStep, OnlyHugePicturesGoWithoutOptimisedTables) {
    struct Case {
        int width, height;
        bool optimized;
    } cases[] = {{640, 480, true},
                 {6000, 4000, true},
                 {11648, 8736, true},
                 {20000, 10000, false},
                 {16384, 16384, false}};
    for (const Case& c : cases)
        EXPECT_EQ(builder::optimizedHuffmanFits(c.width, c.height), c.optimized)
            << c.width << " x " << c.height;
}

}  // namespace
}  // namespace buildtest
