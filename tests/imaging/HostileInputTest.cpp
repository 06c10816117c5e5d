#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "TestPictures.h"
#include "imaging/core/Resample.h"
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

struct Probe {
    bool ran = false;
    bool ok = false;
    int width = 0, height = 0;
    long peakKb = 0;
    std::string message;
};

Probe probe(const std::string& mode, const std::string& file, int budgetMb) {
    Probe p;
    const std::string command =
        std::string(TW_LOAD_PROBE) + " " + mode + " '" + file + "' " + std::to_string(budgetMb);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return p;
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    p.ran = ::pclose(pipe) == 0;
    std::istringstream in(text);
    int ok = 0, fullW = 0, fullH = 0;
    in >> ok >> p.width >> p.height >> fullW >> fullH >> p.peakKb;
    p.ok = ok == 1;
    in.ignore(1);
    std::getline(in, p.message);
    return p;
}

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
