#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestPictures.h"
#include "imaging/core/Jpeg.h"
#include "imaging/core/Resample.h"

using namespace imaging;

namespace {

// A picture told apart from others by its size and its flat colour.
Bitmap flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, int dpi = 72) {
    Bitmap bm(w, h, 3);
    for (size_t i = 0; i < bm.pixels.size(); i += 3) {
        bm.pixels[i] = r;
        bm.pixels[i + 1] = g;
        bm.pixels[i + 2] = b;
    }
    bm.dpiX = bm.dpiY = dpi;
    return bm;
}

std::vector<uint8_t> encode(const Bitmap& b, JpegEncodeOptions o = {}) {
    common::MemoryStream out;
    encodeJpeg(b, out, o);
    return std::vector<uint8_t>(out.bytes.begin(), out.bytes.end());
}

// What plain libjpeg reads back from a stream: size, density and whether the Huffman tables are
// the standard ones of the JPEG standard's annex K.
struct ReadBack {
    int width = 0, height = 0, densityUnit = -1, xDensity = 0, yDensity = 0;
    bool standardTables = false;
};

struct ErrorJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

ReadBack readBack(const std::vector<uint8_t>& bytes) {
    ReadBack r;
    jpeg_decompress_struct ci{};
    ErrorJump err;
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1);
    };
    jpeg_create_decompress(&ci);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ci);
        throw std::runtime_error("libjpeg could not read the stream");
    }
    jpeg_mem_src(&ci, bytes.data(), bytes.size());
    jpeg_read_header(&ci, TRUE);
    jpeg_start_decompress(&ci);
    std::vector<uint8_t> row(size_t(ci.output_width) * ci.output_components);
    while (ci.output_scanline < ci.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&ci, &p, 1);
    }
    r.width = int(ci.image_width);
    r.height = int(ci.image_height);
    r.densityUnit = ci.density_unit;
    r.xDensity = ci.X_density;
    r.yDensity = ci.Y_density;
    // Standard luminance DC table: 0 1 5 1 1 1 1 1 1 0 ... (annex K.3)
    static const UINT8 stdBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (auto* t : ci.dc_huff_tbl_ptrs)
        if (t && std::memcmp(t->bits, stdBits, sizeof stdBits) == 0) r.standardTables = true;
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    return r;
}

// Photos stored back to back behind 12 zero bytes, as in the player's store.
struct Store {
    std::vector<uint8_t> bytes;
    std::vector<size_t> starts;  // where each JPEG begins
};

Store makeStore(const std::vector<Bitmap>& photos) {
    Store s;
    s.bytes.assign(12, 0);
    for (const Bitmap& p : photos) {
        s.starts.push_back(s.bytes.size());
        const auto j = encode(p);
        s.bytes.insert(s.bytes.end(), j.begin(), j.end());
    }
    return s;
}

}  // namespace

TEST(JpegStartSearch, FindsAMarker149BytesOnButNot150) {
    const auto jpeg = encode(flat(16, 8, 200, 10, 10));
    for (const int gap : {0, 1, 12, 148, 149, 150, 151}) {
        std::vector<uint8_t> bytes(5, 0xAB);  // bytes before p
        bytes.insert(bytes.end(), size_t(gap), 0x00);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        common::MemoryStream in(bytes.data(), bytes.size());
        in.seek(5);
        Bitmap b = flat(3, 3, 1, 2, 3);
        const LoadResult r = loadJpegFromStream(in, b);
        SCOPED_TRACE(gap);
        if (gap <= 149) {
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(b.width, 16);
            EXPECT_EQ(b.height, 8);
            EXPECT_TRUE(test::isRed(b.row(4) + 8 * 3));
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(b.width, 1);  // the failed-load picture, not the earlier one
            EXPECT_EQ(b.height, 1);
        }
    }
}

TEST(JpegStartSearch, NeedsAllThreeBytesAndStopsAtTheStreamEnd) {
    // FF D8 alone (not followed by FF) is no start; a stream ending inside the window is a failure.
    const auto jpeg = encode(flat(8, 8, 10, 200, 10));
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0x00, 0xFF, 0xD8};
    common::MemoryStream shortStream(bytes.data(), bytes.size());
    Bitmap b;
    EXPECT_FALSE(loadJpegFromStream(shortStream, b).ok);
    EXPECT_EQ(b.width, 1);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    common::MemoryStream in(bytes.data(), bytes.size());
    EXPECT_EQ(findJpegStart(in), 3);
    EXPECT_EQ(in.position(), 0u);
}

TEST(JpegStartSearch, EachStoredPhotoLoadsFrom12BytesBeforeIt) {
    const std::vector<Bitmap> photos = {flat(40, 30, 220, 20, 20), flat(24, 36, 20, 220, 20),
                                        flat(50, 10, 20, 20, 220)};
    const Store s = makeStore(photos);
    // Load in an order that would show a stale picture if one were left behind.
    for (const int i : {2, 0, 1, 2, 1}) {
        common::MemoryStream in(s.bytes.data(), s.bytes.size());
        in.seek(s.starts[size_t(i)] - 12);
        Bitmap b;
        const LoadResult r = loadJpegFromStream(in, b);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(b.width, photos[size_t(i)].width);
        EXPECT_EQ(b.height, photos[size_t(i)].height);
        const uint8_t* mid = b.row(b.height / 2) + (b.width / 2) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mid[c], photos[size_t(i)].pixels[size_t(c)], 6) << "photo " << i;
    }
}

TEST(JpegEncode, OneCompleteStreamWithDpiAndOptimisedTables) {
    Bitmap b = test::halves(123, 77);
    b.dpiX = 40;
    b.dpiY = 41;
    common::MemoryStream out;
    out.write("xyz", 3);  // the stream is written at the present position
    encodeJpeg(b, out);
    const std::vector<uint8_t> jpeg(out.bytes.begin() + 3, out.bytes.end());
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);  // nothing after the end-of-image marker
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    const ReadBack r = readBack(jpeg);
    EXPECT_EQ(r.width, 123);
    EXPECT_EQ(r.height, 77);
    EXPECT_EQ(r.densityUnit, 1);
    EXPECT_EQ(r.xDensity, 40);
    EXPECT_EQ(r.yDensity, 41);
    EXPECT_FALSE(r.standardTables);

    const auto plain = encode(b, {90, false});
    EXPECT_TRUE(readBack(plain).standardTables);
    EXPECT_LT(jpeg.size(), plain.size());

    Bitmap back;
    ASSERT_TRUE(decodeJpeg(jpeg.data(), jpeg.size(), back).ok);
    EXPECT_EQ(back.dpiX, 40);
    EXPECT_EQ(back.dpiY, 41);
}

TEST(JpegEncode, RgbaDropsAlphaAndEmptyPictureThrows) {
    Bitmap rgba(10, 6, 4);
    for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
        rgba.pixels[i] = 250;
        rgba.pixels[i + 3] = 7;
    }
    Bitmap back;
    const auto j = encode(rgba);
    ASSERT_TRUE(decodeJpeg(j.data(), j.size(), back).ok);
    EXPECT_EQ(back.channels, 3);
    EXPECT_TRUE(test::isRed(back.row(3) + 15) || back.row(3)[15] > 200);
    common::MemoryStream out;
    EXPECT_THROW(encodeJpeg(Bitmap{}, out), std::runtime_error);
    EXPECT_TRUE(out.bytes.empty());
}

TEST(JpegDecode, ResolutionDefaultsAndFailedLoads) {
    // Density unit 0 (aspect ratio only) states no resolution: the default applies.
    auto j = encode(flat(8, 8, 1, 2, 3, 300));
    j[13] = 0;  // JFIF units byte: SOI(2) APP0 marker(2) length(2) "JFIF\0"(5) version(2)
    Bitmap b;
    ASSERT_TRUE(decodeJpeg(j.data(), j.size(), b).ok);
    EXPECT_EQ(b.dpiX, kDefaultDpi);

    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34};
    b = flat(30, 30, 9, 9, 9);
    const LoadResult r = decodeJpeg(garbage.data(), garbage.size(), b);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(b.pixels, std::vector<uint8_t>(3, 0));
}

TEST(PictureSize, LimitIsAnAreaWithoutOverflow) {
    struct Case {
        int64_t w, h;
        bool allowed;
    };
    const Case cases[] = {
        {16384, 16384, true},
        {16385, 16384, false},
        {kMaxPixels, 1, true},
        {1, kMaxPixels + 1, false},
        {65535, 65535, false},
        {int64_t(1) << 32, int64_t(1) << 32, false},  // the product would wrap 64 bits
        {0, 10, false},
        {10, -1, false},
        {6000, 4000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSizeAllowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}

// A JPEG whose frame header claims 20000 x 20000 (400 megapixels) over a few hundred bytes is
// refused from its header, from memory and from a stream alike, before any pixel memory is taken.
TEST(JpegDecode, HugeDeclaredSizeIsRefused) {
    auto j = encode(flat(16, 16, 200, 10, 10));
    size_t sof = 2;
    while (sof + 9 < j.size() && !(j[sof] == 0xFF && j[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, j.size());
    for (const size_t at : {sof + 5, sof + 7}) {  // height, width
        j[at] = uint8_t(20000 >> 8);
        j[at + 1] = uint8_t(20000 & 0xFF);
    }
    Bitmap b = flat(4, 4, 1, 2, 3);
    LoadResult r = decodeJpeg(j.data(), j.size(), b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Picture too large");
    EXPECT_EQ(b.width, 1);

    std::vector<uint8_t> stored(12, 0);
    stored.insert(stored.end(), j.begin(), j.end());
    common::MemoryStream in(stored.data(), stored.size());
    b = flat(4, 4, 1, 2, 3);
    r = loadJpegFromStream(in, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Picture too large");
    EXPECT_EQ(b.width, 1);
}

TEST(JpegDecode, TruncatedStreamKeepsTheDecodedPart) {
    Bitmap noisy = test::halves(256, 256);
    uint32_t seed = 1;
    for (auto& p : noisy.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = uint8_t(std::clamp(int(p) + int(seed >> 27) - 16, 0, 255));
    }
    const auto full = encode(noisy);
    const std::vector<uint8_t> cut(full.begin(), full.begin() + long(full.size() * 2 / 3));
    Bitmap b;
    const LoadResult r = decodeJpeg(cut.data(), cut.size(), b);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(b.width, 256);
    EXPECT_TRUE(test::isRed(b.row(2) + 2 * 3));
}

TEST(JpegDecode, DctScaleCoversTheWantedSize) {
    const auto j = encode(test::halves(400, 300));
    struct Case {
        double minScale;
        int boxW, boxH;
        int width, height;
    };
    const Case cases[] = {
        {1.0, 0, 0, 400, 300},       {0.55, 0, 0, 250, 188},  // 5/8 covers 55 %
        {0.5, 0, 0, 200, 150},                                // 4/8 exactly
        {0.01, 0, 0, 50, 38},                                 // never below 1/8
        {1.0, 155, 134, 155, 116},                            // thumbnail: fitted into the box
        {1.0, 1000, 1000, 400, 300},                          // never enlarged
    };
    for (const Case& c : cases) {
        DecodeOptions o;
        o.minScale = c.minScale;
        o.boxWidth = c.boxW;
        o.boxHeight = c.boxH;
        Bitmap b;
        const LoadResult r = decodeJpeg(j.data(), j.size(), b, o);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(b.width, c.width) << c.minScale << " " << c.boxW;
        EXPECT_EQ(b.height, c.height) << c.minScale << " " << c.boxW;
        EXPECT_EQ(r.fullWidth, 400);
        EXPECT_EQ(r.fullHeight, 300);
    }
}

TEST(JpegDecode, OrientationSixAndEightLoadTurned) {
    const Bitmap source = test::halves(40, 20);  // left red, right blue
    struct Case {
        int orientation;
        bool redOnTop;
    };
    for (const Case c : {Case{6, true}, Case{8, false}}) {
        const auto j = test::jpegWithOrientation(source, c.orientation);
        DecodeOptions o;
        o.adjustOrientation = true;
        Bitmap b;
        LoadResult r = decodeJpeg(j.data(), j.size(), b, o);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.orientation, c.orientation);
        EXPECT_EQ(b.width, 20);
        EXPECT_EQ(b.height, 40);
        EXPECT_EQ(r.fullWidth, 20);
        EXPECT_EQ(r.fullHeight, 40);
        EXPECT_EQ(test::isRed(b.row(3) + 10 * 3), c.redOnTop) << c.orientation;
        EXPECT_EQ(test::isBlue(b.row(36) + 10 * 3), c.redOnTop) << c.orientation;
        // Orientation 6 turns clockwise: the bright top rows end on the right.
        const int brightColumn = c.orientation == 6 ? 17 : 2;
        EXPECT_GT(b.row(3)[brightColumn * 3 + 1] + b.row(3)[brightColumn * 3 + 2] +
                      b.row(36)[brightColumn * 3],
                  60)
            << c.orientation;

        // A thumbnail box is taken in the turned picture's terms.
        o.boxWidth = 10;
        o.boxHeight = 10;
        r = decodeJpeg(j.data(), j.size(), b, o);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(b.width, 5);
        EXPECT_EQ(b.height, 10);

        // Without adjustment the stored picture comes as it is.
        Bitmap raw;
        ASSERT_TRUE(decodeJpeg(j.data(), j.size(), raw).ok);
        EXPECT_EQ(raw.width, 40);
    }
}

TEST(JpegEncode, AStreamErrorPassesThrough) {
    struct FailingStream : common::ByteSink {
        uint64_t written = 0;
        uint64_t position() const override { return written; }
        void write(const void*, size_t count) override {
            if (written + count > 70000) throw std::runtime_error("Stream write error");
            written += count;
        }
    } out;
    Bitmap noisy(600, 600, 3);
    uint32_t seed = 7;
    for (auto& p : noisy.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = uint8_t(seed >> 24);
    }
    try {
        encodeJpeg(noisy, out);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

// A decode asked to stop stops: before it starts, or between scanline batches, with the
// failed-load picture; one never asked goes to the end.
TEST(JpegDecode, CancelStopsTheDecode) {
    const std::vector<uint8_t> bytes = encode(flat(64, 256, 10, 200, 30));
    struct Row {
        int stopAfter;  // calls answered "go on" before "stop"; -1 never stops
        bool ok;
    } rows[] = {{0, false}, {1, false}, {5, false}, {-1, true}};
    for (const Row& row : rows) {
        int calls = 0;
        DecodeOptions options;
        options.cancelled = [&] {
            ++calls;
            return row.stopAfter >= 0 && calls > row.stopAfter;
        };
        Bitmap bitmap;
        const LoadResult result = decodeJpeg(bytes.data(), bytes.size(), bitmap, options);
        EXPECT_EQ(result.ok, row.ok) << row.stopAfter;
        if (row.ok) {
            EXPECT_EQ(bitmap.width, 64);
            EXPECT_EQ(bitmap.height, 256);
            EXPECT_GT(calls, 256 / 8);  // asked between batches all the way down
        } else {
            EXPECT_EQ(result.message, "Cancelled");
            EXPECT_EQ(bitmap.width, 1);
            EXPECT_EQ(bitmap.height, 1);
            EXPECT_EQ(calls, row.stopAfter + 1);
        }
    }
}

// A decode waiting for a budget another thread holds stops there once cancelled, and takes
// nothing. Should the wait ignore the token, the holder lets go after 20 s and the decode
// finishes, which fails here.
TEST(JpegDecode, CancelStopsAWaitForTheBudget) {
    const std::vector<uint8_t> bytes = encode(flat(64, 48, 10, 200, 30));
    MemoryBudget budget(uint64_t(1) << 20);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, done = false;
    std::thread holder([&] {
        MemoryBudget::Reservation held = budget.reserve(budget.capacity());
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    int calls = 0;
    DecodeOptions options;
    options.budget = &budget;
    options.cancelled = [&] { return ++calls >= 6; };
    Bitmap bitmap;
    const LoadResult result = decodeJpeg(bytes.data(), bytes.size(), bitmap, options);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Cancelled");
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(budget.peak(), budget.capacity()) << "the decode never held any of it";
}
