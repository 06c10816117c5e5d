// The readers of JPEG 2000, DICOM, camera raw and ImageMagick formats: they read through the
// file, hold what they reserved, stop when cancelled, and lose no photo to each other.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DngWriter.h"
#include "HostileFiles.h"
#include "LoadProbe.h"
#include "TestPictures.h"
#include "imaging/formats/Decoders.h"
#include "imaging/formats/ImageFile.h"

using namespace imaging;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kSanitizerSlackMb = 768;  // shadow memory and quarantine
#else
constexpr int64_t kSanitizerSlackMb = 0;
#endif

class Readers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Magick::InitializeMagick(nullptr);
        dir_ = test::tempDir();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }
    static void writeMagick(const std::string& name, const std::string& format, const Bitmap& b) {
        Magick::Image image(size_t(b.width), size_t(b.height), "RGB", Magick::CharPixel,
                            b.pixels.data());
        image.write(format + ":" + path(name));
    }
    static void writeBytes(const std::string& name, const std::string& bytes) {
        hostile::writeFile(path(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    static std::string dir_;
};

std::string Readers::dir_;

// Runs the reader `codec` (with `format` for ImageMagick) on the file.
LoadResult decode(detail::Codec codec, const char* format, const std::string& file, Bitmap& bitmap,
                  const DecodeOptions& options) {
    const detail::FileSource source(file);
    if (!source.ok()) return {};
    switch (codec) {
        case detail::Codec::Jpeg2000:
            return detail::decodeJpeg2000(source, bitmap, options);
        case detail::Codec::Dicom:
            return detail::decodeDicom(source, bitmap, options);
        case detail::Codec::Raw:
            return detail::decodeRaw(source, bitmap, options);
        case detail::Codec::Magick:
            return detail::decodeMagick(source, format, bitmap, options);
        default:
            return {};
    }
}

// ---- ImageMagick: no photo lost to the others ----

// The library's pixel caches are one process-wide resource. Its limits are shrunk here so that
// three of these caches fit at once, not eight: every photo still loads, with its pixels.
TEST_F(Readers, EightTiffsDecodedAtOnceAllKeepTheirPixels) {
    constexpr int kW = 2000, kH = 1500;  // a 24 MB pixel cache each (8 bytes a pixel)
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        writeMagick("many" + std::to_string(i) + ".tif", "TIFF", test::halves(kW, kH));
    {
        Bitmap first;  // the library set up with its own limits
        ASSERT_TRUE(loadFromFile(path("many0.tif"), first).ok);
    }
    using MagickCore::GetMagickResourceLimit;
    using MagickCore::SetMagickResourceLimit;
    const auto memory = GetMagickResourceLimit(MagickCore::MemoryResource);
    const auto map = GetMagickResourceLimit(MagickCore::MapResource);
    const auto disk = GetMagickResourceLimit(MagickCore::DiskResource);
    SetMagickResourceLimit(MagickCore::MemoryResource, 8 << 20);
    SetMagickResourceLimit(MagickCore::MapResource, 8 << 20);
    SetMagickResourceLimit(MagickCore::DiskResource, 80 << 20);

    MemoryBudget budget(uint64_t(1) << 30);
    std::latch start(kFiles);
    std::vector<Bitmap> pictures(kFiles);
    std::vector<LoadResult> results(kFiles);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFiles; ++i)
        threads.emplace_back([&, i] {
            FileLoadOptions options;
            options.budget = &budget;
            start.arrive_and_wait();
            results[size_t(i)] = loadFromFile(path("many" + std::to_string(i) + ".tif"),
                                              pictures[size_t(i)], options);
        });
    for (std::thread& t : threads) t.join();
    SetMagickResourceLimit(MagickCore::MemoryResource, memory);
    SetMagickResourceLimit(MagickCore::MapResource, map);
    SetMagickResourceLimit(MagickCore::DiskResource, disk);

    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const Bitmap& b = pictures[size_t(i)];
        ASSERT_TRUE(results[size_t(i)].ok) << results[size_t(i)].message;
        ASSERT_EQ(b.width, kW);
        ASSERT_EQ(b.height, kH);
        EXPECT_TRUE(test::isRed(b.row(kH - 10) + 10 * 3));
        EXPECT_TRUE(test::isBlue(b.row(kH - 10) + (kW - 10) * 3));
    }
    EXPECT_EQ(budget.reserved(), 0u);
    // Each load held at least its cache and its result in the budget.
    EXPECT_GE(budget.peak(), uint64_t(kW) * kH * (8 + 3));
}

// A failed read gives the library's words, never its source file and line.
TEST_F(Readers, MessagesLoseTheLibrarysSourceLocation) {
    writeMagick("whole.tif", "TIFF", test::halves(64, 48));
    std::vector<uint8_t> tiff(fs::file_size(path("whole.tif")));
    {
        FILE* f = std::fopen(path("whole.tif").c_str(), "rb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fread(tiff.data(), 1, tiff.size(), f), tiff.size());
        std::fclose(f);
    }
    tiff.resize(40);
    hostile::writeFile(path("cut.tif"), tiff);
    writeBytes("header.gif", "GIF89a\x10\x00\x10\x00");
    writeBytes("junk.bmp", "BM\x01\x02\x03\x04junkjunkjunkjunkjunkjunkjunk");
    writeBytes("junk.psd", "8BPS\x00\x01junk");
    writeBytes("cut.ppm", "P6\n4 4\n255\nab");
    const struct {
        const char* file;
        const char* format;
    } cases[] = {
        {"cut.tif", "TIFF"}, {"header.gif", "GIF"}, {"junk.bmp", "BMP"}, {"junk.psd", "PSD"}};
    for (const auto& c : cases) {
        Bitmap b;
        const LoadResult r = decode(detail::Codec::Magick, c.format, path(c.file), b, {});
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_FALSE(r.message.empty()) << c.file;
        EXPECT_EQ(r.message.find(" @ "), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find(".c/"), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('`'), std::string::npos) << r.message;
        EXPECT_FALSE(r.retry) << c.file;
    }
}

// ---- Cancellation ----

// The token is asked first before the decode starts; from its second question on it answers
// yes, so a load that ends "Cancelled" was stopped while under way.
TEST_F(Readers, CancelStopsADecodeUnderWay) {
    const Bitmap picture = test::halves(600, 400);
    writeMagick("cancel.tif", "TIFF", picture);
    writeMagick("cancel.jp2", "JP2", picture);
    ASSERT_TRUE(hostile::writeDicom(path("cancel.dcm"), 600, 400, 16, 1, false, false));
    ASSERT_TRUE(test::writeLinearDng(path("cancel.dng"), picture));
    const struct {
        const char* file;
        detail::Codec codec;
        const char* format;
    } cases[] = {
        {"cancel.tif", detail::Codec::Magick, "TIFF"},
        {"cancel.jp2", detail::Codec::Jpeg2000, nullptr},
        {"cancel.dcm", detail::Codec::Dicom, nullptr},
        {"cancel.dng", detail::Codec::Raw, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bitmap whole;
        const LoadResult control = decode(c.codec, c.format, path(c.file), whole, {});
        ASSERT_TRUE(control.ok) << control.message;

        std::atomic<int> asked{0};
        DecodeOptions options;
        options.cancelled = [&] { return ++asked >= 2; };
        Bitmap b;
        const LoadResult r = decode(c.codec, c.format, path(c.file), b, options);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Cancelled");
        EXPECT_GE(asked.load(), 2);
        EXPECT_FALSE(r.retry);
    }
}

// ---- DICOM ----

// Every layout loads in full and as a thumbnail (a reduced decode), 4096 x 4096 too.
TEST_F(Readers, DicomLayoutsLoadInFullAndAsThumbnails) {
    const struct {
        int width, height, bits, samples;
        bool planar;
    } cases[] = {
        {4096, 4096, 16, 1, false}, {640, 480, 8, 1, false},  {640, 480, 8, 3, false},
        {640, 480, 8, 3, true},     {641, 479, 16, 3, false},
    };
    for (const auto& c : cases) {
        const std::string file = path("layout.dcm");
        ASSERT_TRUE(
            hostile::writeDicom(file, c.width, c.height, c.bits, c.samples, c.planar, false));
        for (const int box : {0, 160}) {
            SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.bits) + " bits, " +
                         std::to_string(c.samples) + (c.planar ? " planes" : " samples") +
                         ", box " + std::to_string(box));
            FileLoadOptions options;
            options.boxWidth = options.boxHeight = box;
            Bitmap b;
            const LoadResult r = loadFromFile(file, b, options);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.fullWidth, c.width);
            EXPECT_EQ(r.fullHeight, c.height);
            if (box) {
                EXPECT_EQ(std::max(b.width, b.height), box);
            } else {
                EXPECT_EQ(b.width, c.width);
                EXPECT_EQ(b.height, c.height);
            }
            const uint8_t* left = b.row(b.height / 2) + 4 * 3;
            const uint8_t* right = b.row(b.height / 2) + (b.width - 4) * 3;
            if (c.samples == 3) {
                EXPECT_TRUE(test::isRed(left));
                EXPECT_TRUE(test::isBlue(right));
            } else {
                EXPECT_LT(left[0], 20);
                EXPECT_GT(right[0], 235);
            }
        }
    }
}

// ---- PNM: the header read by us, comments skipped ----

TEST_F(Readers, PnmCommentsAreSkippedWhereverTheyAre) {
    const struct {
        const char* name;
        std::string bytes;
        uint8_t first[3], second[3];
    } cases[] = {
        {"binary.ppm",
         std::string("P6\n# one\n2 1\n# two\n255\n\xFF\x00\x00\x00\x00\xFF", 30),
         {255, 0, 0},
         {0, 0, 255}},
        {"ascii.ppm",
         "P3\n2 1 255\n255 0 0 # a comment among the samples\n0 0 255\n",
         {255, 0, 0},
         {0, 0, 255}},
        {"pam.ppm",
         std::string("P7\nWIDTH 2\nHEIGHT 1\n# comment\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n"
                     "ENDHDR\n\x00\xFF\x00\x10\x20\x30",
                     76),
         {0, 255, 0},
         {16, 32, 48}},
        {"grey16.pgm",
         std::string("P5 2 1 65535\n\xFF\xFF\x00\x00", 17),
         {255, 255, 255},
         {0, 0, 0}},
        {"bits.pbm", std::string("P4\n#x\n8 1\n\xF0", 11), {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.bytes);
        Bitmap b;
        const LoadResult r = decode(detail::Codec::Magick, "PNM", path(c.name), b, {});
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(b.height, 1);
        ASSERT_GE(b.width, 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.pixels[size_t(i)], c.first[i]) << i;
            EXPECT_EQ(b.pixels[size_t(b.channels + i)], c.second[i]) << i;
        }
    }
}

// ---- Hostile files, each loaded in a child process whose peak is measured ----

// A thumbnail takes at most 600 MB, a full load 1.1 GB (the process's own libraries included),
// and a load refused from its header, a PNM comment or a reduced DICOM decode far less: each
// family loads or is refused with its reason.
TEST_F(Readers, HostileFamiliesStayWithinTheirBounds) {
    hostile::writeFile(path("tiles16.j2k"), hostile::tiledJpeg2000(2160, 4976, 16, 16, 16));
    hostile::writeFile(path("tiles4.j2k"), hostile::tiledJpeg2000(2160, 4976, 16, 16, 4));
    hostile::writeFile(path("tall.j2k"), hostile::emptyJpeg2000(16, 1 << 24, 1));
    ASSERT_TRUE(hostile::writePnmWithComment(path("comment.ppm"), uint64_t(300) << 20));
    // 134 MB of samples: a thumbnail that held the file would show it.
    ASSERT_TRUE(hostile::writeDicom(path("big.dcm"), 8192, 8192, 16, 1, false, true));
    hostile::writeFile(path("rle.tga"), hostile::runLengthTga(11000, 11000));
    const struct {
        const char* file;
        bool thumbOk, fullOk;
        const char* message;  // what a refusal starts with
        int thumbMb;          // most a thumbnail may take
    } cases[] = {
        {"tiles16.j2k", false, false, "Unsupported JPEG 2000 picture: 16 components", 64},
        {"tiles4.j2k", false, false, "Unsupported JPEG 2000 picture: too many tiles", 64},
        {"tall.j2k", true, false, "Picture too large", 600},
        {"comment.ppm", true, true, "", 64},
        {"big.dcm", true, true, "", 64},
        {"rle.tga", false, false, "Picture too large", 64},
    };
    for (const auto& c : cases) {
        for (const bool thumb : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (thumb ? " thumbnail" : " full"));
            const Probe p = probe(thumb ? "thumb" : "full", path(c.file));
            ASSERT_TRUE(p.ran);
            EXPECT_LT(p.peakKb / 1024, (thumb ? c.thumbMb : 1100) + kSanitizerSlackMb) << p.message;
            EXPECT_EQ(p.ok, thumb ? c.thumbOk : c.fullOk) << p.message;
            if (!p.ok) {
                EXPECT_EQ(p.message.rfind(c.message, 0), 0u) << p.message;
            }
        }
    }
}

// ---- Real photos ----

// The corpus's photo as TIFF, PSD, TGA and JPEG 2000, and as 16-bit TIFFs made from it,
// loads as a thumbnail of its own picture. Skipped when the corpus is not on this machine.
TEST_F(Readers, CorpusPhotosLoadInEveryFormat) {
    const char* env = std::getenv("TW_CORPUS");
    const std::string folder = std::string(env && *env ? env : "/work/corpus") + "/formats";
    if (!fs::exists(folder + "/photo.tif")) GTEST_SKIP() << "no corpus at " << folder;
    Magick::Image tiff(folder + "/photo.tif");
    tiff.depth(16);
    tiff.write("TIFF:" + path("photo16.tif"));
    tiff.colorSpace(Magick::CMYKColorspace);
    tiff.write("TIFF:" + path("photo16-cmyk.tif"));
    std::vector<std::string> files = {path("photo16.tif"), path("photo16-cmyk.tif")};
    for (const char* name : {"photo.tif", "photo.psd", "photo.tga", "photo.jp2", "photo.j2k"})
        files.push_back(folder + "/" + name);
    MemoryBudget budget(kGridBudgetBytes);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        FileLoadOptions options;
        options.boxWidth = 160;
        options.boxHeight = 120;
        options.budget = &budget;
        Bitmap b;
        const LoadResult r = loadFromFile(file, b, options);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.fullWidth, int(tiff.columns()));
        EXPECT_EQ(r.fullHeight, int(tiff.rows()));
        EXPECT_EQ(b.width, 160);
        EXPECT_EQ(b.height, 120);
        EXPECT_EQ(budget.reserved(), 0u);
    }
}

}  // namespace
