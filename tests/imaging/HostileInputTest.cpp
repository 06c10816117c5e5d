#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "LoadProbe.h"
#include "TestPictures.h"
#include "imaging/core/Resample.h"
#include "imaging/formats/FileSource.h"
#include "imaging/formats/ImageFile.h"

using namespace imaging;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kSanitizerSlackMb = 768;  // shadow memory and quarantine
#else
constexpr int64_t kSanitizerSlackMb = 0;
#endif

class HostileFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = test::tempDir();
        hostile::writeHostileFolder(dir_, true);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }
    static std::string dir_;
};

std::string HostileFolder::dir_;

// ---- The rules, in this process ----

LoadResult load(const std::string& file, Bitmap& bitmap, int box, uint64_t decodeBytes = 0) {
    FileLoadOptions options;
    options.boxWidth = options.boxHeight = box;
    if (decodeBytes) options.limits.decodeBytes = decodeBytes;
    return loadFromFile(file, bitmap, options);
}

TEST_F(HostileFolder, EachKindGetsItsClearResult) {
    struct Case {
        const char* file;
        int box;  // 0: full load
        bool ok;
        const char* message;  // a failed load's message starts with it
    } cases[] = {
        {"progressive-16384.jpg", 160, false, "Picture too large for its data"},
        {"progressive-16384.jpg", 0, false, "Picture too large for its data"},
        {"progressive-cmyk-16384.jpg", 0, false, "Picture too large for its data"},
        {"scans-2000-16384.jpg", 160, false, "Picture too large for its data"},
        {"scans-20000-4096.jpg", 160, false, "JPEG has more than 200 scans"},
        {"scans-20000-4096.jpg", 0, false, "JPEG has more than 200 scans"},
        {"components-3-16384.j2k", 0, false, "Picture too large"},
        {"components-3-16384.j2k", 160, true, ""},
        {"components-4-16384.j2k", 160, true, ""},
        {"components-16-16384.j2k", 160, false, "Unsupported JPEG 2000 picture: 16 components"},
        {"truncated-16384-rgba.png", 0, false, "Picture too large for its data"},
        {"chunk-1g.png", 0, false, "Picture too large for its data"},
        {"chunk-1g.png", 160, false, "Picture too large for its data"},
        {"tail-1g.tif", 160, false, "File too large for a photo"},
        {"fifo.jpg", 160, false, "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.box ? " as thumbnail" : " in full"));
        Bitmap bitmap(5, 5);
        const LoadResult r = load(path(c.file), bitmap, c.box);
        EXPECT_EQ(r.ok, c.ok) << r.message;
        if (c.ok) {
            EXPECT_EQ(r.fullWidth, 16384);
            EXPECT_LE(bitmap.width, c.box);
            EXPECT_LE(bitmap.height, c.box);
        } else {
            EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
            EXPECT_EQ(bitmap.width, 1) << "the failed-load picture";
            EXPECT_EQ(bitmap.height, 1);
        }
    }
}

// A progressive JPEG whose data covers its size still loads, with a scan count encoders write,
// and fails beyond the limit.
TEST(JpegScans, ScanLimitCountsScans) {
    const std::string dir = test::tempDir();
    struct Case {
        int scans;
        bool ok;
    } cases[] = {{10, true}, {200, true}, {201, false}, {5000, false}};
    for (const Case& c : cases) {
        const std::string file = dir + "/scans.jpg";
        ASSERT_TRUE(hostile::writeFile(file, hostile::repeatedScansJpeg(16, 16, c.scans)));
        Bitmap bitmap;
        const LoadResult r = load(file, bitmap, 0);
        EXPECT_EQ(r.ok, c.ok) << c.scans << " scans: " << r.message;
        if (c.ok) {
            EXPECT_EQ(bitmap.width, 16);
        }
    }
    fs::remove_all(dir);
}

// A progressive file is read in whole before its first row comes out: the load is asked whether
// it is cancelled at every scan of that, and stops there once it is.
TEST(JpegScans, CancelIsAskedWhileTheScansAreReadIn) {
    const std::vector<uint8_t> file = hostile::repeatedScansJpeg(16, 16, 150);
    struct Case {
        int cancelAfter;  // 0: never
        bool ok;
        int minCalls;
    } cases[] = {{0, true, 150}, {40, false, 40}};
    for (const Case& c : cases) {
        int calls = 0;
        DecodeOptions options;
        options.cancelled = [&] {
            ++calls;
            return c.cancelAfter > 0 && calls >= c.cancelAfter;
        };
        Bitmap bitmap;
        const LoadResult r = decodeJpeg(file.data(), file.size(), bitmap, options);
        EXPECT_EQ(r.ok, c.ok) << r.message;
        EXPECT_GE(calls, c.minCalls);
        if (!c.ok) {
            EXPECT_EQ(r.message, "Cancelled");
            EXPECT_EQ(calls, c.cancelAfter) << "stops at the first true answer";
        }
    }
}

// The cost counts the picture at the scale it is decoded at: a photo too large for a budget in
// full still gives its thumbnail.
TEST(DecodeCost, FollowsTheDecodedScale) {
    const std::string dir = test::tempDir();
    const std::string file = dir + "/photo.jpg";
    common::MemoryStream out;
    encodeJpeg(test::halves(2000, 1500), out);
    ASSERT_TRUE(hostile::writeFile(file, std::vector<uint8_t>(out.bytes.begin(), out.bytes.end())));
    const std::string j2k = dir + "/grey.j2k";
    ASSERT_TRUE(hostile::writeFile(j2k, hostile::emptyJpeg2000(4000, 3000, 3)));
    struct Case {
        const std::string& file;
        int box;
        uint64_t decodeBytes;
        bool ok;
    } cases[] = {
        {file, 0, 64 << 20, true}, {file, 0, 24 << 20, false}, {file, 160, 24 << 20, true},
        {j2k, 0, 64 << 20, false}, {j2k, 160, 64 << 20, true}, {j2k, 0, 512 << 20, true},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        const LoadResult r = load(c.file, bitmap, c.box, c.decodeBytes);
        EXPECT_EQ(r.ok, c.ok) << c.file << " box " << c.box << " budget " << c.decodeBytes << ": "
                              << r.message;
        if (!c.ok) {
            EXPECT_EQ(r.message, "Picture too large");
        }
        if (c.ok && c.box) {
            EXPECT_LE(std::max(bitmap.width, bitmap.height), c.box);
        }
        if (c.ok) {
            EXPECT_EQ(r.fullWidth, c.file == j2k ? 4000 : 2000);
        }
    }
    fs::remove_all(dir);
}

// ---- Peak memory, measured in a child process ----

TEST_F(HostileFolder, EveryLoadStaysWithinItsBudget) {
    constexpr int kBudgetMb = 256;
    // The probe's own libraries and heap before any load.
    constexpr int64_t kBaselineMb = 160;
    const Probe idle = probe("thumb", path("missing.jpg"), kBudgetMb);
    ASSERT_TRUE(idle.ran);
    ASSERT_LT(idle.peakKb / 1024, kBaselineMb + kSanitizerSlackMb);
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
        for (const char* mode : {"thumb", "full"}) {
            SCOPED_TRACE(e.path().filename().string() + " " + mode);
            const Probe p = probe(mode, e.path().string(), kBudgetMb);
            ASSERT_TRUE(p.ran);
            EXPECT_LT(p.peakKb / 1024, kBaselineMb + kBudgetMb + kSanitizerSlackMb) << p.message;
            if (p.ok) {
                EXPECT_LE(int64_t(p.width) * p.height, int64_t(kBudgetMb) << 20);
            } else {
                EXPECT_EQ(p.width, 1);
                EXPECT_FALSE(p.message.empty());
            }
        }
    }
}

// ---- Metadata segments, data after EOI, large files ----

// Inserts `count` APP2 segments of `bytes` bytes each right after the SOI and any EXIF block.
std::vector<uint8_t> withSegments(std::vector<uint8_t> jpeg, int count, size_t bytes) {
    size_t at = 2;
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xE1)
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    std::vector<uint8_t> segment = {0xFF, 0xE2, uint8_t((bytes + 2) >> 8), uint8_t(bytes + 2)};
    segment.resize(segment.size() + bytes, 0x5A);
    std::vector<uint8_t> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), segment.begin(), segment.end());
    jpeg.insert(jpeg.begin() + long(at), all.begin(), all.end());
    return jpeg;
}

// Segments are counted and skipped: a photo with many keeps its EXIF orientation from the first
// block; past the limit the file is refused, and the 754 MB file of 11,500 segments fails fast
// and small in a process of its own.
TEST(JpegSegments, AreCountedAndSkippedNeverKept) {
    const std::vector<uint8_t> turned = test::jpegWithOrientation(test::halves(64, 48), 6);
    struct Case {
        int segments;
        bool ok;
    } cases[] = {// beside them the JFIF and EXIF segments
                 {0, true},
                 {300, true},
                 {4094, true},
                 {4095, false},
                 {20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.segments) + " segments");
        const std::vector<uint8_t> file = withSegments(turned, c.segments, 60);
        DecodeOptions options;
        options.adjustOrientation = true;
        Bitmap bitmap;
        const LoadResult r = decodeJpeg(file.data(), file.size(), bitmap, options);
        ASSERT_EQ(r.ok, c.ok) << r.message;
        if (c.ok) {
            EXPECT_EQ(bitmap.width, 48) << "turned by the EXIF block before the segments";
            EXPECT_EQ(bitmap.height, 64);
        } else {
            EXPECT_EQ(r.message, "JPEG has more than 4096 metadata segments");
        }
    }
    const std::string dir = test::tempDir();
    const std::string sparse = dir + "/app1.jpg";
    ASSERT_TRUE(hostile::writeAppSegmentsJpeg(sparse, 11500));
    ASSERT_GT(fs::file_size(sparse), uint64_t(750) * 1000 * 1000);
    for (const char* mode : {"thumb", "full"}) {
        const Probe p = probe(mode, sparse, 1024);
        ASSERT_TRUE(p.ran);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.message, "JPEG has more than 4096 metadata segments");
        EXPECT_LT(p.peakKb / 1024, 160 + kSanitizerSlackMb) << mode;
    }
    fs::remove_all(dir);
}

// The marker walk asks whether the load is cancelled at every segment.
TEST(JpegSegments, CancelIsAskedDuringTheMarkerWalk) {
    const std::vector<uint8_t> file =
        withSegments(test::jpegWithOrientation(test::halves(64, 48), 1), 100, 60);
    int calls = 0;
    DecodeOptions options;
    options.cancelled = [&] { return ++calls >= 10; };
    Bitmap bitmap;
    const LoadResult r = decodeJpeg(file.data(), file.size(), bitmap, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cancelled");
    EXPECT_EQ(calls, 10);
}

// Inserts `count` empty COM segments before the final EOI, after the scan data.
std::vector<uint8_t> commentsBeforeEoi(std::vector<uint8_t> jpeg, int count) {
    std::vector<uint8_t> comments;
    for (int i = 0; i < count; ++i) comments.insert(comments.end(), {0xFF, 0xFE, 0x00, 0x02});
    jpeg.insert(jpeg.end() - 2, comments.begin(), comments.end());
    return jpeg;
}

// Only scan data backs a claimed size: zeros after EOI, metadata segments and segments after the
// scan back nothing (LargePhoto shows real scan data backing a picture beyond the unbacked size).
TEST(JpegBacking, OnlyEntropyCodedDataCounts) {
    const std::string dir = test::tempDir();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"progressive.jpg", hostile::trailingZerosJpeg(16384, 16384, 190, 600 << 10)},
        {"baseline.jpg", hostile::trailingZerosJpeg(16384, 16384, 0, 600 << 10)},
        // Enough bytes in all to back 16384 x 16384, none of them in a scan.
        {"segments.jpg", withSegments(hostile::trailingZerosJpeg(16384, 16384, 0, 0), 12, 65000)},
        {"segments-in-scan.jpg",
         commentsBeforeEoi(hostile::trailingZerosJpeg(16384, 16384, 0, 0), 200000)},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.bytes.size(), (uint64_t(16384) * 16384) / 512) << c.name;
        const std::string file = dir + "/" + c.name;
        ASSERT_TRUE(hostile::writeFile(file, c.bytes));
        for (const int box : {160, 0}) {
            SCOPED_TRACE(std::string(c.name) + (box ? " as thumbnail" : " in full"));
            Bitmap bitmap;
            const LoadResult r = load(file, bitmap, box);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, "Picture too large for its data");
        }
    }
    fs::remove_all(dir);
}

// A file of zeros named like a photo, and a small picture followed by 300 MB: neither is held.
// The load runs in a child whose data segment may not grow by the file's size: a whole-file
// read fails there, a read-through load succeeds; nothing is killed by the limit.
TEST(LargeFiles, LoadsReadThroughUnderADataLimitBelowTheFileSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory defeats a data limit";
#endif
    const std::string dir = test::tempDir();
    constexpr uint64_t kTail = uint64_t(300) << 20;
    enum class Outcome { Loads, Fails };  // a failure always has its message
    struct Case {
        std::string name;
        int box;
        Outcome outcome;
        int width = 64, height = 48;
    } cases[] = {
        {"tail.jpg", 160, Outcome::Loads},        {"tail.jpg", 0, Outcome::Loads},
        {"tail.png", 0, Outcome::Loads},          {"tail.png", 160, Outcome::Loads},
        {"text.png", 0, Outcome::Loads},          {"zeros.jpg", 160, Outcome::Fails},
        {"tail.tif", 160, Outcome::Loads, 10, 6},
    };
    ASSERT_TRUE(hostile::writePictureWithTail(dir + "/tail.jpg", kTail));
    ASSERT_TRUE(hostile::writePictureWithTail(dir + "/tail.png", kTail));
    ASSERT_TRUE(hostile::writeTiffWithTail(dir + "/tail.tif", kTail));
    ASSERT_TRUE(hostile::writeZeros(dir + "/zeros.jpg", kTail));
    ASSERT_TRUE(hostile::writePngWithText(dir + "/text.png", uint32_t(kTail)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.box ? " as thumbnail" : " in full"));
        const std::string file = dir + "/" + c.name;
        const pid_t pid = fork();
        if (pid == 0) {
            // The data segment may grow by 128 MB: less than half the file.
            long dataKb = 0;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmData:", 0) == 0) dataKb = std::atol(line.c_str() + 7);
            const rlim_t limit = rlim_t(dataKb + (128 << 10)) << 10;
            const rlimit r{limit, limit};
            if (dataKb <= 0 || setrlimit(RLIMIT_DATA, &r) != 0) _exit(3);
            Bitmap bitmap;
            const LoadResult result = load(file, bitmap, c.box);
            if (!result.ok) _exit(result.message.empty() ? 4 : 1);
            _exit(bitmap.width == c.width && bitmap.height == c.height ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        EXPECT_NE(code, 3) << "no data limit set";
        if (c.outcome == Outcome::Loads)
            EXPECT_EQ(code, 0) << "1: failed, 2: wrong size, 4: failed without a message";
        else
            EXPECT_EQ(code, 1) << "a failed load with its message";
    }
    fs::remove_all(dir);
}

// What a load holds is what it reserves: every reader reads through the file, so a small picture
// behind a large tail reserves its decode alone.
TEST(LargeFiles, ALargeFileCostsWhatIsReadOfIt) {
    const std::string dir = test::tempDir();
    constexpr uint64_t kTail = uint64_t(64) << 20;
    ASSERT_TRUE(hostile::writePictureWithTail(dir + "/tail.jpg", kTail));
    ASSERT_TRUE(hostile::writeTiffWithTail(dir + "/tail.tif", kTail));
    struct Case {
        const char* name;
        uint64_t leastPeak, mostPeak;
    } cases[] = {
        {"tail.jpg", 1, uint64_t(32) << 20},
        {"tail.tif", 1, uint64_t(32) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(uint64_t(1) << 30);
        FileLoadOptions options;
        options.boxWidth = options.boxHeight = 160;
        options.budget = &budget;
        Bitmap bitmap;
        const LoadResult r = loadFromFile(dir + "/" + c.name, bitmap, options);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_GE(budget.peak(), c.leastPeak);
        EXPECT_LE(budget.peak(), c.mostPeak);
        EXPECT_EQ(budget.reserved(), 0u);
    }
    fs::remove_all(dir);
}

// The public estimate is what the decode reserves, progressive coefficients included, and
// follows the scale; a file the decode would refuse has none.
TEST(JpegCost, TheEstimateIsWhatTheDecodeReserves) {
    const std::string dir = test::tempDir();
    const std::string baseline = dir + "/baseline.jpg", progressive = dir + "/progressive.jpg";
    ASSERT_TRUE(hostile::writePhotoJpeg(baseline, 1600, 1200, false));
    ASSERT_TRUE(hostile::writePhotoJpeg(progressive, 1600, 1200, true));
    auto cost = [](const std::string& file, int box) {
        detail::FileSource source(file);
        DecodeOptions options;
        options.boxWidth = options.boxHeight = box;
        return jpegDecodeCost(source, options);
    };
    for (const std::string& file : {baseline, progressive})
        for (const int box : {0, 160}) {
            SCOPED_TRACE(file + " box " + std::to_string(box));
            const std::optional<uint64_t> estimate = cost(file, box);
            ASSERT_TRUE(estimate.has_value());
            MemoryBudget budget(uint64_t(1) << 30);
            FileLoadOptions options;
            options.boxWidth = options.boxHeight = box;
            options.budget = &budget;
            Bitmap bitmap;
            ASSERT_TRUE(loadFromFile(file, bitmap, options).ok);
            EXPECT_EQ(budget.peak(), *estimate);
            // One byte less than the estimate is refused before anything is allocated.
            options.budget = nullptr;
            options.limits.decodeBytes = *estimate - 1;
            const LoadResult refused = loadFromFile(file, bitmap, options);
            EXPECT_FALSE(refused.ok);
            EXPECT_EQ(refused.message, "Picture too large");
        }
    // A progressive file holds its coefficients: two bytes a pixel for the luma alone.
    EXPECT_GE(*cost(progressive, 0), *cost(baseline, 0) + uint64_t(1600) * 1200 * 2);
    EXPECT_LT(*cost(progressive, 160), *cost(progressive, 0));
    const std::string padded = dir + "/padded.jpg";
    ASSERT_TRUE(
        hostile::writeFile(padded, hostile::trailingZerosJpeg(16384, 16384, 190, 600 << 10)));
    EXPECT_FALSE(cost(padded, 160).has_value());
    fs::remove_all(dir);
}

// A progressive photo beyond the size that loads unbacked: its scans back it, it loads in full
// and as a thumbnail.
TEST(LargePhoto, ProgressivePhotoLoadsInFullAndAsThumbnail) {
    constexpr int kW = 4800, kH = 3600;  // 17.3 MP, above the unbacked 16.7 MP
    const std::string dir = test::tempDir();
    const std::string file = dir + "/progressive.jpg";
    ASSERT_TRUE(hostile::writePhotoJpeg(file, kW, kH, true));
    for (const int box : {0, 160}) {
        SCOPED_TRACE(box);
        Bitmap bitmap;
        const LoadResult r = load(file, bitmap, box);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.message.empty()) << r.message;
        EXPECT_EQ(r.fullWidth, kW);
        EXPECT_EQ(bitmap.width, box ? 160 : kW);
        EXPECT_EQ(bitmap.height, box ? 120 : kH);
    }
    fs::remove_all(dir);
}

// ---- A real photo of 100 megapixels ----

TEST(LargePhoto, HundredMegapixelJpegLoadsInFullAndAsThumbnail) {
    constexpr int kW = 11552, kH = 8672;  // 100.2 MP, 4:3
    const std::string dir = test::tempDir();
    const std::string file = dir + "/100mp.jpg";
    {
        common::MemoryStream out;
        encodeJpeg(test::halves(kW, kH), out);
        ASSERT_TRUE(
            hostile::writeFile(file, std::vector<uint8_t>(out.bytes.begin(), out.bytes.end())));
    }
    {
        Bitmap full;
        const LoadResult r = loadFromFile(file, full);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(full.width, kW);
        ASSERT_EQ(full.height, kH);
        EXPECT_TRUE(test::isRed(full.row(10) + 10 * 3));
        EXPECT_TRUE(test::isBlue(full.row(kH - 10) + (kW - 10) * 3));
    }
    Bitmap thumb;
    FileLoadOptions options;
    options.boxWidth = 160;
    options.boxHeight = 120;
    const LoadResult r = loadFromFile(file, thumb, options);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(thumb.width, 160);
    EXPECT_EQ(thumb.height, 120);
    EXPECT_EQ(r.fullWidth, kW);
    EXPECT_TRUE(test::isRed(thumb.row(60) + 20 * 3));
    EXPECT_TRUE(test::isBlue(thumb.row(60) + 140 * 3));
    fs::remove_all(dir);
}

}  // namespace
