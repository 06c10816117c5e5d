/*
 * Checks that loadFromFile reads each listed extension and format into a Bitmap of the right size,
 * colour, resolution and orientation, and that it refuses oversized headers, stops when cancelled
 * and works on several threads at once. Fixture files come from Magick++, the project's own JPEG
 * encoder, a DNG writer, and small byte builders for DICOM, placeable metafiles and TIFF headers.
 * The Fixtures suite shares one temporary directory: SetUpTestSuite starts Magick++ and creates
 * the directory before any test writes into it, and TearDownTestSuite removes it. The last test
 * instead reads a DICOM file kept under the source tree.
 */
#include <Magick++.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DngWriter.h"
#include "TestPictures.h"
#include "imaging/formats/ImageFile.h"

using namespace imaging;
namespace fs = std::filesystem;

namespace {

// Fixtures are written at 64 x 48 unless a test says otherwise, so the points at a quarter and
// three quarters across fall well inside the left and right halves.
constexpr int kW = 64, kH = 48;

// gtest calls SetUpTestSuite before the first test of the suite, so Magick++ is initialised and
// dir_ is set before any writeMagick or path call.
class Fixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Magick::InitializeMagick(nullptr);
        dir_ = test::tempDir();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of teardown.
        fs::remove_all(dir_, ec);
    }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }

    // Replaces any file of that name, so a test can rewrite one name, such as gamma.png, on every
    // round.
    static void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(path(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static Magick::Image magickPicture() {
        const Bitmap b = test::halves(kW, kH);
        // Magick++ reads the buffer as kW x kH tightly packed 8-bit RGB, so the halves picture
        // must have three channels and no row padding.
        return Magick::Image(size_t(kW), size_t(kH), "RGB", Magick::CharPixel, b.pixels.data());
    }

    static void writeMagick(const std::string& name, const std::string& format,
                            Magick::Image image = magickPicture()) {
        // The "FORMAT:" prefix makes Magick++ choose the coder from it rather than from the
        // extension, which is how a PNG gets written under a .jpg name.
        image.write(format + ":" + path(name));
    }

    static std::string dir_;
};

std::string Fixtures::dir_;

// Little-endian, low byte first, as the DICOM, metafile and TIFF builders need; x is cut to 16
// bits.
void put16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A minimal DICOM file: explicit VR little endian, 8-bit monochrome, a left-to-right ramp of
// kW x kH pixels. The size it declares can be set apart from the pixels it holds.
std::vector<uint8_t> dicom(unsigned declaredW = kW, unsigned declaredH = kH) {
    std::vector<uint8_t> v(128, 0);
    v.insert(v.end(), {'D', 'I', 'C', 'M'});
    // Explicit VR layout: group, element, two-letter VR, then the length. OB and OW take two
    // reserved zero bytes and a 32-bit length, while the other VRs take a 16-bit length, so their
    // values must stay below 65536 bytes.
    auto element = [&v](unsigned group, unsigned elem, const char* vr,
                        const std::vector<uint8_t>& value) {
        put16(v, group);
        put16(v, elem);
        v.push_back(uint8_t(vr[0]));
        v.push_back(uint8_t(vr[1]));
        if (std::strcmp(vr, "OB") == 0 || std::strcmp(vr, "OW") == 0) {
            put16(v, 0);
            put32(v, uint32_t(value.size()));
        } else {
            put16(v, unsigned(value.size()));
        }
        v.insert(v.end(), value.begin(), value.end());
    };
    auto us = [](unsigned x) { return std::vector<uint8_t>{uint8_t(x), uint8_t(x >> 8)}; };
    // DICOM values have even lengths, so an odd string gets one pad byte: a NUL after a digit and
    // a space otherwise. Both strings here end in a digit: the 19-character UID and the
    // 11-character MONOCHROME2 each take a NUL.
    auto text = [](std::string s) {
        if (s.size() % 2)
            s.push_back(
                s.back() == '1' || std::isdigit(static_cast<unsigned char>(s.back())) ? '\0' : ' ');
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    // Elements go in ascending tag order, which puts the pixel data (7FE0,0010) last.
    element(0x0002, 0x0010, "UI", text("1.2.840.10008.1.2.1"));
    // Group 0028 describes the pixels: one sample, the photometric text, rows before columns (so
    // declaredH precedes declaredW), 8 bits allocated and stored, high bit 7, unsigned.
    element(0x0028, 0x0002, "US", us(1));
    element(0x0028, 0x0004, "CS", text("MONOCHROME2"));
    element(0x0028, 0x0010, "US", us(declaredH));
    element(0x0028, 0x0011, "US", us(declaredW));
    element(0x0028, 0x0100, "US", us(8));
    element(0x0028, 0x0101, "US", us(8));
    element(0x0028, 0x0102, "US", us(7));
    element(0x0028, 0x0103, "US", us(0));
    // The pixel data always holds kW x kH bytes whatever size is declared, so dicom(20000, 20000)
    // declares 400 megapixels over only 3072 bytes.
    std::vector<uint8_t> pixels(size_t(kW) * kH);
    // Each value is four times its column: column 0 reads 0 and column 63 reads 252, on every row.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i % kW) * 4);
    element(0x7FE0, 0x0010, "OB", pixels);
    return v;
}

// A placeable Windows metafile that fills a red rectangle.
std::vector<uint8_t> metafile() {
    // Placeable header: a 32-bit opening value, a zero handle, the bounding box as left, top,
    // right and bottom, 96 units per inch, a zero reserved field, then the checksum.
    std::vector<uint8_t> v;
    put32(v, 0x9AC6CDD7);
    put16(v, 0);
    for (const unsigned x : {0u, 0u, unsigned(kW), unsigned(kH)}) put16(v, x);
    put16(v, 96);
    put32(v, 0);
    uint16_t sum = 0;
    // The checksum XORs the ten 16-bit little-endian words written so far, all 20 bytes of the
    // header before it.
    for (size_t i = 0; i < v.size(); i += 2) sum ^= uint16_t(v[i] | v[i + 1] << 8);
    put16(v, sum);
    std::vector<uint8_t> records;
    // A record's size counts 16-bit words: two for the size itself, one for the function, and one
    // per parameter, hence 3 + params.
    auto record = [&records](unsigned function, std::vector<unsigned> params) {
        put32(records, uint32_t(3 + params.size()));
        put16(records, function);
        for (const unsigned p : params) put16(records, p);
    };
    record(0x020B, {0, 0});                              // SetWindowOrg
    // Height comes before width in this record's parameters.
    record(0x020C, {unsigned(kH), unsigned(kW)});        // SetWindowExt
    record(0x02FC, {0, 0x00FF, 0x0000, 0});              // CreateBrushIndirect: solid red
    record(0x012D, {0});                                 // SelectObject
    // Parameters run in reverse order, bottom and right before top and left, so this fills from
    // 0,0 to kW,kH.
    record(0x041B, {unsigned(kH), unsigned(kW), 0, 0});  // Rectangle
    record(0x0000, {});                                  // EOF
    // The standard header follows: memory metafile type, a 9-word header, version 0x0300, the size
    // in words, one object (the brush), the largest record, and no parameters.
    put16(v, 1);
    put16(v, 9);
    put16(v, 0x0300);
    // The size in words counts this header and the records but not the placeable header: 9 +
    // records.size() / 2.
    put32(v, uint32_t(9 + records.size() / 2));
    put16(v, 1);
    // Seven words is the largest record: CreateBrushIndirect and Rectangle each take 3 + 4, and
    // the others take 3 to 5.
    put32(v, 7);
    put16(v, 0);
    v.insert(v.end(), records.begin(), records.end());
    return v;
}

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use. The mask 0u - (c & 1) is all
// ones only when the low bit is set, so the polynomial is XORed in only then.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Writes big-endian over bytes that already exist, as PNG and JPEG 2000 headers need; at + 4 must
// not pass the end of v.
void setBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
}

// A little-endian TIFF header for an 8-bit grey picture of w x h whose strip holds a few bytes.
std::vector<uint8_t> tiffHeader(uint32_t w, uint32_t h) {
    // Byte-order mark and 42, the first IFD at offset 8, a count of nine, nine 12-byte entries in
    // ascending tag order, then a zero next-IFD link that ends at byte 122.
    std::vector<uint8_t> v = {'I', 'I', 42, 0};
    put32(v, 8);
    put16(v, 9);
    // Each entry has count 1 and its value in the 4-byte field; for SHORT (type 3) the
    // little-endian value lands in the first two bytes, where TIFF expects it.
    auto entry = [&v](unsigned tag, unsigned type, uint32_t value) {
        put16(v, tag);
        put16(v, type);
        put32(v, 1);
        put32(v, value);
    };
    entry(256, 4, w);      // ImageWidth
    entry(257, 4, h);      // ImageLength
    entry(258, 3, 8);      // BitsPerSample
    entry(259, 3, 1);      // no compression
    entry(262, 3, 1);      // BlackIsZero
    entry(273, 4, 200);    // StripOffsets
    entry(277, 3, 1);      // SamplesPerPixel
    entry(278, 4, h);      // RowsPerStrip
    // w * h fits 32 bits for the sizes used here: 20000 x 20000 is 400,000,000.
    entry(279, 4, w * h);  // StripByteCounts
    put32(v, 0);
    // Padding to 400 bytes with 3s leaves 200 bytes at strip offset 200, far fewer than
    // StripByteCounts claims.
    v.resize(400, 3);
    return v;
}

}  // namespace

// Every listed extension loads a real file of its format through loadFromFile.
TEST_F(Fixtures, EveryListedFormatLoads) {
    // Colour checks the size and the red and blue quarters. SizeOnly checks the size alone, for
    // grey, bilevel and monochrome DICOM outputs where the colours are lost. Loads checks only
    // that a usable picture comes out, for the metafile.
    enum Check { Colour, SizeOnly, Loads };
    struct Case {
        const char* extension;
        const char* writer;  // Magick++ format, or "ours", "dcm", "wmf", "dng"
        Check check;
    };
    const std::vector<Case> cases = {
        {"jpg", "ours", Colour},    {"JPEG", "ours", Colour},   {"jpe", "ours", Colour},
        {"jif", "ours", Colour},    {"tif", "TIFF", Colour},    {"tiff", "TIFF", Colour},
        {"xif", "TIFF", Colour},    {"fax", "TIFF", Colour},    {"g3n", "TIFF", Colour},
        {"g3f", "TIFF", Colour},    {"gif", "GIF", Colour},     {"png", "PNG", Colour},
        {"bmp", "BMP", Colour},     {"dib", "BMP", Colour},     {"rle", "BMP3", Colour},
        {"ico", "ICO", Colour},     {"cur", "CUR", Colour},     {"wmf", "wmf", Loads},
        {"pcx", "PCX", Colour},     {"dcx", "DCX", Colour},     {"tga", "TGA", Colour},
        {"targa", "TGA", Colour},   {"vda", "TGA", Colour},     {"icb", "TGA", Colour},
        {"vst", "TGA", Colour},     {"pix", "TGA", Colour},     {"pxm", "PPM", Colour},
        {"ppm", "PPM", Colour},     {"pgm", "PGM", SizeOnly},   {"pbm", "PBM", SizeOnly},
        {"wbmp", "WBMP", SizeOnly}, {"jp2", "JP2", Colour},     {"j2k", "J2K", Colour},
        {"jpc", "J2K", Colour},     {"j2c", "J2K", Colour},     {"dcm", "dcm", SizeOnly},
        {"dic", "dcm", SizeOnly},   {"dicom", "dcm", SizeOnly}, {"v2", "dcm", SizeOnly},
        {"psd", "PSD", Colour},     {"psb", "PSB", Colour},
    };
    std::vector<Case> all = cases;
    // Every raw camera extension gets the same linear DNG, so each of these cases checks that its
    // extension reaches a reader able to open it.
    for (const char* raw :
         {"crw", "cr2", "dng", "nef", "raw", "raf", "x3f", "orf", "srf", "mrw", "dcr", "bay",
          "pef", "sr2", "arw", "kdc", "mef", "3fr", "k25", "erf", "cam", "cs1", "dc2", "dcs",
          "fff", "mdc", "mos", "nrw", "ptx", "pxn", "rdc", "rw2", "rwl", "iiq", "srw"})
        all.push_back({raw, "dng", Colour});

    for (const Case& c : all) {
        const std::string name = std::string("fixture.") + c.extension;
        SCOPED_TRACE(name);
        // The test stops at the first extension the loader does not list, before any file for it
        // is written.
        ASSERT_TRUE(isListedImageFile(name));
        const std::string w = c.writer;
        if (w == "ours") {
            Bitmap b = test::halves(kW, kH);
            common::MemoryStream out;
            encodeJpeg(b, out);
            writeBytes(name, {out.bytes.begin(), out.bytes.end()});
        } else if (w == "dcm") {
            writeBytes(name, dicom());
        } else if (w == "wmf") {
            writeBytes(name, metafile());
        } else if (w == "dng") {
            ASSERT_TRUE(test::writeLinearDng(path(name), test::halves(kW, kH)));
        } else if (w == "BMP3") {  // an 8-bit run-length encoded Windows bitmap
            Magick::Image image = magickPicture();
            // A palette image is stored at 8 bits per pixel, a depth at which BMP run-length
            // encoding can be written.
            image.type(Magick::PaletteType);
            image.compressType(Magick::RLECompression);
            writeMagick(name, "BMP3", image);
        } else {
            writeMagick(name, w);
        }
        FileLoadOptions o;
        o.checkUnknown = false;  // the extension alone must find the reader
        // Starting from a 5 x 5 picture makes a result that kept the old pixels fail the size
        // checks, in every case but Loads.
        Bitmap b = test::halves(5, 5);
        const LoadResult r = loadFromFile(path(name), b, o);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_FALSE(b.empty());
        // The buffer holds exactly stride times height bytes, so row() on the last row stays
        // inside it.
        ASSERT_EQ(b.pixels.size(), b.stride() * size_t(b.height));
        EXPECT_GT(b.dpiX, 0);
        EXPECT_GT(b.dpiY, 0);
        if (c.check != Loads) {
            EXPECT_EQ(b.width, kW);
            EXPECT_EQ(b.height, kH);
        }
        if (c.check == Colour) {
            // The offset is scaled by b.channels because a reader may hand back RGB or RGBA.
            EXPECT_TRUE(test::isRed(b.row(kH / 4) + (kW / 4) * b.channels)) << r.format;
            EXPECT_TRUE(test::isBlue(b.row(3 * kH / 4) + (3 * kW / 4) * b.channels)) << r.format;
        }
    }
}

TEST_F(Fixtures, ContentDecidesWhenTheExtensionFails) {
    writeMagick("really-a-png.jpg", "PNG");
    Bitmap b;
    // With default options, content decides once the extension's reader fails, and r.format names
    // the reader that succeeded.
    LoadResult r = loadFromFile(path("really-a-png.jpg"), b);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.format, "PNG");
    EXPECT_EQ(b.width, kW);

    FileLoadOptions strict;
    // With checkUnknown off only the .jpg reader is tried, and it fails on PNG bytes.
    strict.checkUnknown = false;
    b = test::halves(20, 20);
    r = loadFromFile(path("really-a-png.jpg"), b, strict);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(b.width, 1);  // the failed-load picture: 1 x 1 black, never the earlier pixels
    EXPECT_EQ(b.pixels, std::vector<uint8_t>(3, 0));

    writeMagick("no-extension", "GIF");
    ASSERT_TRUE(loadFromFile(path("no-extension"), b).ok);
    EXPECT_EQ(b.width, kW);

    // Six bytes of text match no reader, either by extension or by content.
    writeBytes("x.jpg", {'h', 'e', 'l', 'l', 'o', '\n'});
    b = test::halves(20, 20);
    r = loadFromFile(path("x.jpg"), b);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(b.width, 1);

    r = loadFromFile(path("missing.png"), b);
    EXPECT_FALSE(r.ok);
    // Even for a file that does not exist, the message names it.
    EXPECT_NE(r.message.find("missing.png"), std::string::npos);
}

// Fax files are TIFF: a bilevel G3 TIFF named .fax loads at its own size; a headerless G3
// stream, which has no size of its own, still loads by the fax reader once the others failed.
TEST_F(Fixtures, FaxFilesReadAsTiffFirst) {
    // A white page with a black rectangle over x 8 to 30 and y 8 to 40: the point (20, 20) falls
    // inside it and (50, 20) outside.
    std::vector<uint8_t> grey(size_t(kW) * kH, 255);
    for (int y = 8; y <= 40; ++y)
        for (int x = 8; x <= 30; ++x)
            grey[size_t(y) * kW + size_t(x)] = 0;  // a black rectangle on white
    Magick::Image page(size_t(kW), size_t(kH), "I", Magick::CharPixel, grey.data());
    page.type(Magick::BilevelType);
    page.compressType(MagickCore::FaxCompression);
    writeMagick("page.fax", "TIFF", page);
    writeMagick("page.g3f", "TIFF", page);
    writeMagick("headerless.g3n", "FAX", page);
    for (const char* name : {"page.fax", "page.g3f"}) {
        Bitmap b;
        const LoadResult r = loadFromFile(path(name), b);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_EQ(r.format, "TIFF") << name;
        EXPECT_EQ(b.width, kW) << name;
        EXPECT_EQ(b.height, kH) << name;
        EXPECT_LT(b.row(20)[20 * b.channels], 60) << name;  // inside the black rectangle
        EXPECT_GT(b.row(20)[50 * b.channels], 200) << name;
    }
    Bitmap b;
    const LoadResult r = loadFromFile(path("headerless.g3n"), b);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.format, "FAX");
}

// A few bytes that declare 20000 x 20000 pixels (400 megapixels, beyond kMaxPixels) give a
// failed load from the header, for every family of readers, without taking the memory.
TEST_F(Fixtures, HugeDeclaredSizeIsRefused) {
    std::vector<uint8_t> png;
    {
        writeMagick("small.png", "PNG");
        std::ifstream f(path("small.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(f), {});
        ASSERT_GT(png.size(), 33u);
        // PNG layout: an 8-byte signature, the IHDR length and type at 8 to 15, width at 16,
        // height at 20, 13 data bytes ending at 29, then a CRC over type and data, 17 bytes from
        // offset 12.
        setBe32(png, 16, 20000);  // IHDR width and height, then its CRC
        setBe32(png, 20, 20000);
        setBe32(png, 29, crc32(png.data() + 12, 17));
    }
    std::vector<uint8_t> j2k;
    {
        writeMagick("small.j2k", "J2K");
        std::ifstream f(path("small.j2k"), std::ios::binary);
        j2k.assign(std::istreambuf_iterator<char>(f), {});
        ASSERT_GT(j2k.size(), 40u);
        ASSERT_EQ(j2k[2], 0xFF);  // SIZ follows SOC
        ASSERT_EQ(j2k[3], 0x51);
        // Setting the tile size as well makes the header describe one 20000 x 20000 tile.
        for (const size_t at : {8u, 12u, 24u, 28u})  // Xsiz, Ysiz, XTsiz, YTsiz
            setBe32(j2k, at, 20000);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ours;  // our own check speaks, not the library's
    };
    // For TIFF only a non-empty message is required, because the library reports the size. The
    // .jpg-named copy must reach the TIFF reader through content and still fail.
    const Case cases[] = {
        {"huge.png", png, true},
        {"huge.j2k", j2k, true},
        {"huge.dcm", dicom(20000, 20000), true},
        {"huge.tif", tiffHeader(20000, 20000), false},
        {"huge-tiff-named.jpg", tiffHeader(20000, 20000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.bytes);
        Bitmap b = test::halves(8, 8);
        const LoadResult r = loadFromFile(path(c.name), b);
        EXPECT_FALSE(r.ok);
        // Each failure leaves the 1 x 1 failed-load picture, not the 8 x 8 one passed in.
        EXPECT_EQ(b.width, 1);
        EXPECT_EQ(b.height, 1);
        if (c.ours)
            EXPECT_EQ(r.message, "Picture too large");
        else
            EXPECT_FALSE(r.message.empty());
    }
}

// 16-bit samples with no gamma chunk are sRGB values, not linear light: grey 100 stays 100.
TEST_F(Fixtures, SixteenBitPngWithoutGammaKeepsItsValues) {
    const std::vector<uint8_t> grey(size_t(kW) * kH * 3, 100);
    for (const auto& [name, format] :
         {std::pair{"grey16.png", "PNG48"}, std::pair{"grey8.png", "PNG24"}}) {
        Magick::Image image(size_t(kW), size_t(kH), "RGB", Magick::CharPixel, grey.data());
        image.depth(format == std::string("PNG48") ? 16 : 8);
        // Dropping every colour chunk gives the reader no gamma, so values must pass through
        // unchanged at both depths.
        image.defineValue("png", "exclude-chunks", "gAMA,sRGB,cHRM,iCCP");
        writeMagick(name, format, image);
        Bitmap b;
        const LoadResult r = loadFromFile(path(name), b);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_NEAR(b.row(kH / 2)[kW / 2 * 3], 100, 1) << name;
    }
}

// Every PNG layout libpng hands over comes out as 8-bit RGB, or RGBA where the file has alpha.
TEST_F(Fixtures, EveryPngLayoutLoadsAsRgbOrRgba) {
    struct Case {
        const char* name;
        const char* format;
        Magick::InterlaceType interlace;
        Magick::ImageType type;
        int channels;
        bool colour;
    } cases[] = {
        {"adam7.png", "PNG24", Magick::PNGInterlace, Magick::TrueColorType, 3, true},
        {"palette.png", "PNG8", Magick::NoInterlace, Magick::PaletteType, 3, true},
        {"alpha.png", "PNG32", Magick::NoInterlace, Magick::TrueColorMatteType, 4, true},
        {"alpha16-adam7.png", "PNG64", Magick::PNGInterlace, Magick::TrueColorMatteType, 4, true},
        {"grey.png", "PNG", Magick::NoInterlace, Magick::GrayscaleType, 3, false},
        {"bilevel.png", "PNG", Magick::NoInterlace, Magick::BilevelType, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Magick::Image image = magickPicture();
        image.type(c.type);
        image.interlaceType(c.interlace);
        // matte(true) forces an alpha channel, so the PNG32 and PNG64 files keep one.
        if (c.channels == 4) image.matte(true);
        writeMagick(c.name, c.format, image);
        Bitmap b;
        const LoadResult r = loadFromFile(path(c.name), b);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.format, "PNG");
        ASSERT_EQ(b.width, kW);
        ASSERT_EQ(b.height, kH);
        // Palette, grey and bilevel files widen to 3 channels; only the files with alpha give 4.
        EXPECT_EQ(b.channels, c.channels);
        ASSERT_EQ(b.pixels.size(), b.stride() * size_t(kH));
        if (c.colour) {
            EXPECT_TRUE(test::isRed(b.row(kH / 4) + (kW / 4) * b.channels));
            EXPECT_TRUE(test::isBlue(b.row(3 * kH / 4) + (3 * kW / 4) * b.channels));
        } else {
            // Grey: the three channels are equal.
            const uint8_t* p = b.row(kH / 4) + (kW / 4) * 3;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    }
}

// The PNG reader asks whether it is cancelled between batches of rows and stops at once.
TEST_F(Fixtures, PngLoadStopsWhenCancelled) {
    // With 256 rows, the check of at least 16 calls below holds only if a batch is at most 16
    // rows.
    Magick::Image image(Magick::Geometry(64, 256), Magick::Color("green"));
    writeMagick("tall.png", "PNG24", image);
    struct Case {
        int cancelAt;  // 0: never
        bool ok;
    } cases[] = {{0, true}, {1, false}, {3, false}};
    for (const Case& c : cases) {
        int calls = 0;
        FileLoadOptions options;
        options.checkUnknown = false;
        // calls counts from 1, so a cancelAt of 0 never matches and the load completes; 1 stops at
        // the first question and 3 at the third.
        options.cancelled = [&] { return ++calls == c.cancelAt; };
        Bitmap b;
        const LoadResult r = loadFromFile(path("tall.png"), b, options);
        EXPECT_EQ(r.ok, c.ok) << c.cancelAt;
        if (c.ok) {
            EXPECT_GE(calls, 256 / 16) << "asked at every batch of rows";
        } else {
            EXPECT_EQ(r.message, "Cancelled");
            EXPECT_EQ(calls, c.cancelAt) << "not asked again once cancelled";
        }
    }
}

// A file's gamma is converted to sRGB: grey 100 stored as linear light is lighter on screen.
TEST_F(Fixtures, PngGammaIsConvertedToSrgb) {
    const std::vector<uint8_t> grey(size_t(kW) * kH * 3, 100);
    Magick::Image image(size_t(kW), size_t(kH), "RGB", Magick::CharPixel, grey.data());
    image.defineValue("png", "exclude-chunks", "gAMA,sRGB,cHRM,iCCP");
    writeMagick("plain.png", "PNG24", image);
    std::vector<uint8_t> png;
    {
        std::ifstream f(path("plain.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GT(png.size(), 33u);
    struct Case {
        uint32_t gamma;  // gAMA value, 100000 = 1.0; 0: no chunk
        int value;       // what grey 100 reads as
    } cases[] = {{0, 100}, {45455, 100}, {100000, 166}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = png;
        if (c.gamma) {
            // The chunk holds a 4-byte length of 4, the type gAMA, a 4-byte value, then a CRC over
            // the type and value, 8 bytes from offset 4.
            std::vector<uint8_t> chunk = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0, 0, 0, 0, 0, 0};
            setBe32(chunk, 8, c.gamma);
            setBe32(chunk, 12, crc32(chunk.data() + 4, 8));
            // Offset 33 is the end of IHDR: 8 signature bytes plus 25 for the chunk (4 length, 4
            // type, 13 data, 4 CRC).
            file.insert(file.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
        }
        writeBytes("gamma.png", file);
        Bitmap b;
        const LoadResult r = loadFromFile(path("gamma.png"), b);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(b.row(kH / 2)[kW / 2 * 3], c.value, 2) << c.gamma;
    }
}

TEST_F(Fixtures, ReportsTheFilesResolution) {
    Bitmap ours = test::halves(kW, kH);
    ours.dpiX = 300;
    ours.dpiY = 200;
    common::MemoryStream out;
    encodeJpeg(ours, out);
    writeBytes("dpi.jpg", {out.bytes.begin(), out.bytes.end()});

    Magick::Image png = magickPicture();
    png.resolutionUnits(Magick::PixelsPerInchResolution);
    png.density(Magick::Geometry(150, 150));
    writeMagick("dpi.png", "PNG", png);
    Magick::Image tiff = magickPicture();
    // 100 and 50 pixels per centimetre read as 254 and 127 dpi, since an inch is 2.54 cm.
    tiff.resolutionUnits(Magick::PixelsPerCentimeterResolution);
    tiff.density(Magick::Geometry(100, 50));
    writeMagick("dpi.tif", "TIFF", tiff);
    // PPM stores no resolution, so kDefaultDpi is expected on both axes.
    writeMagick("nodpi.ppm", "PPM");

    struct Case {
        const char* name;
        int dpiX, dpiY;
    };
    for (const Case& c : {Case{"dpi.jpg", 300, 200}, Case{"dpi.png", 150, 150},
                          Case{"dpi.tif", 254, 127}, Case{"nodpi.ppm", kDefaultDpi, kDefaultDpi}}) {
        Bitmap b;
        ASSERT_TRUE(loadFromFile(path(c.name), b).ok) << c.name;
        EXPECT_EQ(b.dpiX, c.dpiX) << c.name;
        EXPECT_EQ(b.dpiY, c.dpiY) << c.name;
    }
}

TEST_F(Fixtures, PhotosLoadTurnedAsTheirOrientationSays) {
    const Bitmap source = test::halves(40, 20);  // left red, right blue
    writeBytes("turned6.jpg", test::jpegWithOrientation(source, 6));
    writeBytes("turned8.jpg", test::jpegWithOrientation(source, 8));
    Magick::Image tiff(40, 20, "RGB", Magick::CharPixel, source.pixels.data());
    tiff.orientation(Magick::RightTopOrientation);  // 6
    writeMagick("turned6.tif", "TIFF", tiff);

    struct Case {
        const char* name;
        bool redOnTop;
    };
    for (const Case& c :
         {Case{"turned6.jpg", true}, Case{"turned8.jpg", false}, Case{"turned6.tif", true}}) {
        Bitmap b;
        ASSERT_TRUE(loadFromFile(path(c.name), b).ok) << c.name;
        ASSERT_EQ(b.width, 20) << c.name;
        ASSERT_EQ(b.height, 40) << c.name;
        // After the turn the picture is 20 wide, so offset 30 in 3-channel rows is column 10, the
        // middle. Rows 3 and 36 lie near the top and the bottom.
        EXPECT_EQ(test::isRed(b.row(3) + 30), c.redOnTop) << c.name;
        EXPECT_EQ(test::isBlue(b.row(36) + 30), c.redOnTop) << c.name;

        FileLoadOptions thumb;  // the grid's thumbnails come turned the same way
        thumb.boxWidth = 10;
        thumb.boxHeight = 10;
        // A 10 x 10 box on the turned 20 x 40 picture gives a scale of 10/40, so 5 x 10, while
        // fullWidth and fullHeight report the turned full size.
        const LoadResult r = loadFromFile(path(c.name), b, thumb);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(b.width, 5) << c.name;
        EXPECT_EQ(b.height, 10) << c.name;
        EXPECT_EQ(r.fullWidth, 20);
        EXPECT_EQ(r.fullHeight, 40);
        // Offset 6 is column 2 of the 5-wide thumbnail in 3-channel rows.
        EXPECT_EQ(test::isRed(b.row(1) + 6), c.redOnTop) << c.name;
    }
}

TEST_F(Fixtures, LoadsOnSeveralThreadsAtOnce) {
    Bitmap big = test::halves(300, 200);
    common::MemoryStream out;
    encodeJpeg(big, out);
    writeBytes("mt.jpg", {out.bytes.begin(), out.bytes.end()});
    Magick::Image m(300, 200, "RGB", Magick::CharPixel, big.pixels.data());
    writeMagick("mt.tif", "TIFF", m);
    writeMagick("mt.png", "PNG", m);
    writeMagick("mt.gif", "GIF", m);
    writeMagick("mt.bmp", "BMP", m);
    writeMagick("mt.jp2", "JP2", m);
    const char* names[] = {"mt.jpg", "mt.tif", "mt.png", "mt.gif", "mt.bmp", "mt.jp2"};
    // Each thread writes only its own slot, so the counts need no lock.
    std::vector<int> failures(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                Bitmap b;
                FileLoadOptions o;
                o.boxWidth = 155;
                o.boxHeight = 134;
                // (t + i) % 6 starts each thread on a different file, and each thread cycles
                // through all six files twice.
                const LoadResult r = loadFromFile(path(names[(t + i) % 6]), b, o);
                // A 155 x 134 box on 300 x 200 gives a scale of min(155/300, 134/200) = 0.517, so
                // 155 x 103; row 50, column 30 lies in the red left half.
                if (!r.ok || b.width != 155 || b.height != 103 || !test::isRed(b.row(50) + 30 * 3))
                    ++failures[size_t(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

// A DICOM file written by another program (64 x 48 RGB, left red, right blue).
TEST(Dicom, ReadsAFileOfAnotherWriter) {
    // Without TW_SOURCE_DIR the path is taken relative to the working directory.
    const char* root = std::getenv("TW_SOURCE_DIR");
    const std::string file = std::string(root ? root : ".") + "/tests/imaging/data/halves-rgb.dcm";
    Bitmap b;
    const LoadResult r = loadFromFile(file, b);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(b.width, 64);
    EXPECT_EQ(b.height, 48);
    EXPECT_TRUE(test::isRed(b.row(10) + 10 * 3));
    EXPECT_TRUE(test::isBlue(b.row(10) + 50 * 3));
}
