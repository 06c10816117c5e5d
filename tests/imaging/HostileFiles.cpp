/*
 * Builds image files that stress a decoder: tiny valid pictures whose headers claim huge sizes,
 * chunks declaring far more data than follows, thousands of repeated scans, and gigabyte tails,
 * plus folders of them. JPEGs come from libjpeg compressing a generated pattern into memory.
 * segments() then locates their markers so that claimSize and repeatedScansJpeg can rewrite or
 * copy them. JPEG 2000, PNG, PNM, DICOM and TGA streams are assembled byte by byte with
 * put16/put32 (big-endian) or putLe16/putLe32 (little-endian). Large files mostly come from
 * truncate or pwrite past the end, leaving holes that read back as zeros without being written.
 * The folder writers return every path they tried, whether or not its write succeeded.
 */
#include "HostileFiles.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace imaging::hostile {

namespace {

// Writes the high byte first, as JPEG, PNG and JPEG 2000 headers store numbers. put32 builds on
// it, so put32(v, 0x0102) appends 00 00 01 02.
void put16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}

// Installed as error_exit so that a libjpeg error becomes a std::runtime_error carrying libjpeg's
// own message instead of ending the process. writePhotoJpeg catches it.
void onJpegError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    throw std::runtime_error(text);
}

// The JPEG that `compress` writes with the compressor it is given, in memory.
template <class Compress>
std::vector<uint8_t> compressToMemory(Compress compress) {
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    err.error_exit = onJpegError;
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows `out` itself and stores the final length in `size`. The
    // bytes are copied out before the buffer is released with free.
    jpeg_mem_dest(&c, &out, &size);
    compress(c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// A real progressive JPEG of a 16 x 16 picture.
std::vector<uint8_t> tinyProgressive(bool cmyk) {
    return compressToMemory([cmyk](jpeg_compress_struct& c) {
        // CMYK takes four samples a pixel and RGB three, so a row holds 64 or 48 bytes.
        const int n = cmyk ? 4 : 3;
        c.image_width = 16;
        c.image_height = 16;
        c.input_components = n;
        c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&c);
        // Replaces the single baseline scan with libjpeg's default series of progressive scans,
        // which repeatedScansJpeg later copies.
        jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<uint8_t> row(size_t(16 * n));
        for (int y = 0; y < 16; ++y) {
            // Values wrap at 256; for example, row 1, sample 2 gets 2*13 + 1*7 = 33.
            for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 13 + y * 7);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
    });
}

// The byte range of one marker segment, end exclusive. For a start-of-scan segment it also covers
// the entropy-coded data after the header.
struct Segment {
    size_t begin, end;  // the marker through its entropy-coded data
    uint8_t marker;
};

// The marker segments of a JPEG; a scan runs on to the next marker that is not a stuffed 0 or a
// restart.
std::vector<Segment> segments(const std::vector<uint8_t>& j) {
    std::vector<Segment> out;
    // Starts past the 2-byte start-of-image marker. It stops at end-of-image (0xD9), at a non-0xFF
    // byte where a marker should be, or when fewer than four bytes remain.
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        const uint8_t m = j[p + 1];
        if (m == 0xD9) break;
        // The length field counts itself but not the marker, so a segment with length 0x0011 at p
        // spans p to p + 19.
        size_t end = p + 2 + (size_t(j[p + 2]) << 8 | j[p + 3]);
        // For start of scan (0xDA), the scan walks forward to the next 0xFF that is followed
        // neither by a stuffed 0x00 nor by a restart marker 0xD0–0xD7. FF 00 and FF D3 are passed
        // over, while FF C4 ends the segment. If no such marker is found, end stops one byte
        // before the end of the data.
        if (m == 0xDA)
            while (end + 1 < j.size() &&
                   !(j[end] == 0xFF && j[end + 1] != 0 && (j[end + 1] & 0xF8) != 0xD0))
                ++end;
        out.push_back({p, end, m});
        p = end;
    }
    return out;
}

// Overwrites height and then width in every SOF0, SOF1 or SOF2 frame header. After the marker (2
// bytes), length (2) and precision (1), they sit at begin + 5 to + 8. The entropy data still
// describes the small picture.
void claimSize(std::vector<uint8_t>& j, int width, int height) {
    for (const Segment& s : segments(j))
        if (s.marker >= 0xC0 && s.marker <= 0xC2) {
            j[s.begin + 5] = uint8_t(height >> 8);
            j[s.begin + 6] = uint8_t(height);
            j[s.begin + 7] = uint8_t(width >> 8);
            j[s.begin + 8] = uint8_t(width);
        }
}

// A table-free CRC-32 using the reflected polynomial. It starts from all ones and is inverted at
// the end, and PNG chunks carry it over their type and data.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for a set bit, without branching.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

}  // namespace

// A 16 x 16 progressive JPEG whose frame header claims width x height. A decoder that sizes
// buffers from the header meets far less data than announced.
std::vector<uint8_t> progressiveJpeg(int width, int height, bool cmyk) {
    std::vector<uint8_t> j = tinyProgressive(cmyk);
    claimSize(j, width, height);
    return j;
}

// A progressive RGB JPEG with at least `scans` scans and a frame header claiming width x height.
std::vector<uint8_t> repeatedScansJpeg(int width, int height, int scans) {
    const std::vector<uint8_t> j = tinyProgressive(false);
    const std::vector<Segment> all = segments(j);
    // Keeps the start-of-image marker, which segments() leaves out.
    std::vector<uint8_t> out(j.begin(), j.begin() + 2);
    int written = 0;
    const Segment* last = nullptr;
    // Copies every segment in order, counting scans and remembering the last one. If the picture
    // already has `scans` or more scans, none are added.
    for (const Segment& s : all) {
        out.insert(out.end(), j.begin() + long(s.begin), j.begin() + long(s.end));
        if (s.marker == 0xDA) {
            ++written;
            last = &s;
        }
    }
    // The last scan (a refinement of the AC coefficients) again and again.
    while (last && written < scans) {
        out.insert(out.end(), j.begin() + long(last->begin), j.begin() + long(last->end));
        ++written;
    }
    // segments() stops before end-of-image, so the marker is appended here. claimSize runs last so
    // that it parses the finished stream.
    out.push_back(0xFF);
    out.push_back(0xD9);
    claimSize(out, width, height);
    return out;
}

// A minimal JPEG 2000 codestream: start-of-codestream, SIZ, COD and QCD headers, one tile part
// whose packets are all empty (one zero byte each), then end-of-codestream. The header claims
// width x height with `components` 8-bit components, but no coefficient data follows.
std::vector<uint8_t> emptyJpeg2000(int width, int height, int components) {
    constexpr int kLevels = 5;  // decompositions: six resolutions
    std::vector<uint8_t> j = {0xFF, 0x4F};
    // SIZ: one tile the size of the picture, 8-bit unsigned components.
    put16(j, 0xFF51);
    // Lsiz is 38 fixed bytes plus 3 per component, for example 47 for three components.
    put16(j, unsigned(38 + 3 * components));
    // Rsiz 0, then image size, zero image offset, a tile as large as the image, and zero tile
    // offset.
    put16(j, 0);
    put32(j, uint32_t(width));
    put32(j, uint32_t(height));
    put32(j, 0);
    put32(j, 0);
    put32(j, uint32_t(width));
    put32(j, uint32_t(height));
    put32(j, 0);
    put32(j, 0);
    put16(j, unsigned(components));
    for (int c = 0; c < components; ++c) {
        // Ssiz 7 means depth minus one, unsigned, so 8 bits; then horizontal and vertical
        // sub-sampling of 1.
        j.push_back(7);
        j.push_back(1);
        j.push_back(1);
    }
    // COD: LRCP, one layer, no colour transform, 64 x 64 code blocks, reversible 5-3.
    put16(j, 0xFF52);
    put16(j, 12);
    // Scod 0, LRCP order, 1 layer, no MCT, kLevels decompositions, code-block exponents 4 and 4
    // (2^(4+2) = 64), style 0, transform 1.
    j.insert(j.end(), {0, 0, 0, 1, 0, kLevels, 4, 4, 0, 1});
    // QCD: no quantisation, two guard bits; exponents of LL, then HL, LH, HH per level.
    put16(j, 0xFF5C);
    // Lqcd counts 2 length bytes, 1 style byte and 3 * 5 + 1 = 16 exponent bytes, 19 in all.
    put16(j, 3 + 3 * kLevels + 1);
    // 0x40 puts 2 in the top three guard-bit bits and 0 (no quantisation) below them. Each
    // exponent sits above three zero bits, hence << 3.
    j.push_back(0x40);
    j.push_back(8 << 3);
    for (int l = 0; l < kLevels; ++l) j.insert(j.end(), {9 << 3, 9 << 3, 10 << 3});
    // One tile part holding an empty packet for every resolution of every component.
    const int packets = (kLevels + 1) * components;
    put16(j, 0xFF90);
    put16(j, 10);
    put16(j, 0);
    // Psot covers the whole tile part: the 12-byte SOT segment, the 2-byte SOD marker and one byte
    // per packet. That makes 32 for 18 packets (six resolutions times three components).
    put32(j, uint32_t(12 + 2 + packets));
    // Tile-part index 0 of a total of 1 tile part.
    j.push_back(0);
    j.push_back(1);
    put16(j, 0xFF93);
    j.insert(j.end(), size_t(packets), 0);
    put16(j, 0xFFD9);
    return j;
}

// A PNG claiming width x height 8-bit RGBA. Its IDAT announces 4096 bytes but holds 12 and no CRC,
// and the file ends there with no IEND.
std::vector<uint8_t> truncatedPng(int width, int height) {
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data, bool whole) {
        // A chunk that is not `whole` gets length 4096 whatever its data, and no CRC.
        put32(p, uint32_t(whole ? data.size() : 4096));
        const size_t at = p.size();
        p.insert(p.end(), type, type + 4);
        p.insert(p.end(), data.begin(), data.end());
        // The CRC covers type and data, starting at `at`, just past the length.
        if (whole) put32(p, crc32(p.data() + at, p.size() - at));
    };
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(width));
    put32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk("IHDR", ihdr, true);
    // A zlib stream of stored blocks that stops after a few bytes of the first row.
    chunk("IDAT", {0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x40}, false);
    return p;
}

// A small PNG whose palette-suggestion chunk, before the image data, declares about 1 GB.
std::vector<uint8_t> chunkOverrunPng() {
    std::vector<uint8_t> p = truncatedPng(16, 16);
    // Keeps the 8-byte signature and the 25-byte IHDR (length 4, type 4, data 13, CRC 4) and drops
    // the IDAT.
    p.resize(8 + 25);  // signature and IHDR
    put32(p, 1000000000u);
    // The sPLT data begins with the palette name "pal", its terminating zero and sample depth 8.
    // The file ends there, nearly 1,000,000,000 bytes short of the declared length.
    p.insert(p.end(), {'s', 'P', 'L', 'T', 'p', 'a', 'l', 0, 8});
    return p;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Returns false when opening or writing failed, since either leaves the stream failed.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

bool writeTiffWithTail(const std::string& path, uint64_t totalBytes) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    constexpr int kW = 10, kH = 6;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts all six rows in one strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kH);
    uint8_t row[kW * 3];
    for (int y = 0; y < kH; ++y) {
        for (int i = 0; i < kW * 3; ++i) row[i] = uint8_t(i * 8 + y);
        TIFFWriteScanline(t, row, uint32_t(y), 0);
    }
    TIFFClose(t);
    // truncate grows the file to totalBytes with zeros after the TIFF data. A size below the
    // TIFF's own length would cut it instead.
    return ::truncate(path.c_str(), off_t(totalBytes)) == 0;
}

// ---- JPEG, PNG and large files ----

namespace {

// Gradients, a hard edge and noise: compresses like a photo, not like a flat test card.
void photoRow(int width, int height, int y, uint8_t* row) {
    for (int x = 0; x < width; ++x, row += 3) {
        // The product wraps modulo 2^32 and is shifted right by 27, leaving 0 to 31. Channels
        // therefore stay below 256; red, for example, is at most 199 + 31 = 230.
        const uint32_t noise = (uint32_t(x) * 7919u + uint32_t(y) * 104729u) * 2654435761u >> 27;
        // Alternating cells 97 pixels wide and 89 high. Pixel (0, 0) lies in an edge cell, so its
        // blue is 180 plus noise.
        const bool edge = (x / 97 + y / 89) % 2 == 0;
        row[0] = uint8_t(int64_t(x) * 200 / width + noise);
        row[1] = uint8_t(int64_t(y) * 200 / height + noise);
        row[2] = uint8_t((edge ? 180 : 40) + noise);
    }
}

// Compresses the photo pattern through whatever destination `c` has.
void compressPhoto(jpeg_compress_struct& c, int width, int height, bool progressive) {
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One row buffer is reused for every line, so memory stays at width * 3 bytes however tall the
    // picture is.
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        photoRow(width, height, y, row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
}

std::vector<uint8_t> photoJpegBytes(int width, int height, bool progressive) {
    return compressToMemory(
        [&](jpeg_compress_struct& c) { compressPhoto(c, width, height, progressive); });
}

// The zlib trailer checksum: a is the running sum of bytes starting from 1 and b is the sum of
// those sums, both modulo 65521, packed as b << 16 | a.
uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (const uint8_t x : data) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// A 64 x 48 RGB PNG of the photo pattern, its data in one stored deflate block.
std::vector<uint8_t> smallPng() {
    constexpr int kW = 64, kH = 48;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> row(kW * 3);
    // 48 rows of a filter byte plus 192 samples make 9,264 bytes, below the 65,535 that one stored
    // block can hold.
    for (int y = 0; y < kH; ++y) {
        photoRow(kW, kH, y, row.data());
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // Zlib header, then 0x01 for a final stored block. LEN and its one's complement NLEN follow
    // little-endian, then the raw bytes, then the Adler-32 big-endian.
    std::vector<uint8_t> z = {0x78,
                              0x01,
                              0x01,
                              uint8_t(raw.size()),
                              uint8_t(raw.size() >> 8),
                              uint8_t(~raw.size()),
                              uint8_t(~raw.size() >> 8)};
    z.insert(z.end(), raw.begin(), raw.end());
    put32(z, adler32(raw));
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(p, uint32_t(data.size()));
        const size_t at = p.size();
        p.insert(p.end(), type, type + 4);
        p.insert(p.end(), data.begin(), data.end());
        put32(p, crc32(p.data() + at, p.size() - at));
    };
    std::vector<uint8_t> ihdr;
    put32(ihdr, kW);
    put32(ihdr, kH);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return p;
}

// The match is case-sensitive, so ".PNG" does not match.
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// Writes the photo pattern straight to a file through stdio, so a large picture needs no in-memory
// copy of the whole JPEG.
bool writePhotoJpeg(const std::string& path, int width, int height, bool progressive) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    err.error_exit = onJpegError;
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    bool ok = true;
    // A libjpeg error thrown by onJpegError ends up here as false, and jpeg_destroy_compress and
    // fclose still run.
    try {
        compressPhoto(c, width, height, progressive);
    } catch (const std::exception&) {
        ok = false;
    }
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0 && ok;
}

// A JPEG with `segments` maximum-length APP1 segments between start-of-image and the picture. Only
// each segment's 4-byte header is written, so its 65,533 data bytes stay a hole of zeros. With
// 11,500 segments the picture starts at byte 753,675,502.
bool writeAppSegmentsJpeg(const std::string& path, int segments) {
    const std::vector<uint8_t> photo = photoJpegBytes(64, 48, false);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, photo.data(), 2, 0) == 2;
    constexpr uint64_t kSegment = 2 + 65535;  // marker, then length and data
    const uint8_t header[4] = {0xFF, 0xE1, 0xFF, 0xFF};
    for (int i = 0; ok && i < segments; ++i)
        ok = ::pwrite(fd, header, 4, off_t(2 + i * kSegment)) == 4;
    const off_t rest = off_t(2 + uint64_t(segments) * kSegment);
    // The rest of the picture, from its first segment after start-of-image, goes after the last
    // APP1.
    ok = ok && ::pwrite(fd, photo.data() + 2, photo.size() - 2, rest) == ssize_t(photo.size() - 2);
    return ::close(fd) == 0 && ok;
}

// The picture followed by `zeros` zero bytes after its end-of-image marker. With scans > 0 it is a
// progressive stream of that many scans, otherwise a 16 x 16 baseline photo. Either way the frame
// header claims width x height.
std::vector<uint8_t> trailingZerosJpeg(int width, int height, int scans, size_t zeros) {
    std::vector<uint8_t> j;
    if (scans > 0) {
        j = repeatedScansJpeg(width, height, scans);
    } else {
        j = photoJpegBytes(16, 16, false);
        claimSize(j, width, height);
    }
    j.resize(j.size() + zeros, 0);
    return j;
}

// A small picture, PNG when the path ends in ".png" and JPEG otherwise, padded with zeros by
// truncate up to totalBytes.
bool writePictureWithTail(const std::string& path, uint64_t totalBytes) {
    const std::vector<uint8_t> picture =
        endsWith(path, ".png") ? smallPng() : photoJpegBytes(64, 48, false);
    return writeFile(path, picture) && ::truncate(path.c_str(), off_t(totalBytes)) == 0;
}

// A PNG with a tEXt chunk declaring textBytes between IHDR and the image data. Only the chunk's
// length and type are written.
bool writePngWithText(const std::string& path, uint32_t textBytes) {
    const std::vector<uint8_t> png = smallPng();
    constexpr size_t kHead = 8 + 25;  // signature and IHDR
    std::vector<uint8_t> header(png.begin(), png.begin() + kHead);
    put32(header, textBytes);
    header.insert(header.end(), {'t', 'E', 'X', 't'});
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The text and its CRC stay a hole: a wrong CRC on a skipped chunk is only a warning.
    const off_t rest = off_t(header.size() + textBytes + 4);
    const bool ok =
        ::pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
        ::pwrite(fd, png.data() + kHead, png.size() - kHead, rest) == ssize_t(png.size() - kHead);
    return ::close(fd) == 0 && ok;
}

// Produces a file of totalBytes zeros, created empty and grown by truncate.
bool writeZeros(const std::string& path, uint64_t totalBytes) {
    return writeFile(path, {}) && ::truncate(path.c_str(), off_t(totalBytes)) == 0;
}

// Writes files whose size comes mostly from zeros or padding, and returns their paths in creation
// order.
std::vector<std::string> writeLargeFileFolder(const std::string& folder) {
    std::vector<std::string> paths;
    auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        paths.push_back(folder + "/" + name);
        writeFile(paths.back(), bytes);
    };
    paths.push_back(folder + "/app1-11500-segments.jpg");
    writeAppSegmentsJpeg(paths.back(), 11500);
    add("zeros-after-eoi-progressive-190-16384.jpg",
        trailingZerosJpeg(16384, 16384, 190, 600 << 10));
    add("zeros-after-eoi-baseline-16384.jpg", trailingZerosJpeg(16384, 16384, 0, 600 << 10));
    paths.push_back(folder + "/zeros-760mb.jpg");
    writeZeros(paths.back(), uint64_t(760) * 1000 * 1000);
    paths.push_back(folder + "/tail-300mb.jpg");
    // uint64_t(300) << 20 is 314,572,800 bytes.
    writePictureWithTail(paths.back(), uint64_t(300) << 20);
    paths.push_back(folder + "/tail-300mb.png");
    writePictureWithTail(paths.back(), uint64_t(300) << 20);
    paths.push_back(folder + "/text-300mb.png");
    writePngWithText(paths.back(), uint32_t(300) << 20);
    return paths;
}

// Writes the files whose headers claim huge pictures or chunks, plus an optional FIFO, and returns
// their paths in creation order.
std::vector<std::string> writeHostileFolder(const std::string& folder, bool fifo) {
    std::vector<std::string> paths;
    auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        paths.push_back(folder + "/" + name);
        writeFile(paths.back(), bytes);
    };
    add("progressive-16384.jpg", progressiveJpeg(16384, 16384));
    add("progressive-cmyk-16384.jpg", progressiveJpeg(16384, 16384, true));
    add("scans-2000-16384.jpg", repeatedScansJpeg(16384, 16384, 2000));
    add("scans-20000-4096.jpg", repeatedScansJpeg(4096, 4096, 20000));
    add("components-3-16384.j2k", emptyJpeg2000(16384, 16384, 3));
    add("components-4-16384.j2k", emptyJpeg2000(16384, 16384, 4));
    add("components-16-16384.j2k", emptyJpeg2000(16384, 16384, 16));
    add("truncated-16384-rgba.png", truncatedPng(16384, 16384));
    add("chunk-1g.png", chunkOverrunPng());
    // 1 GiB plus 4096 bytes, so the zero tail after the TIFF crosses the 1 GiB mark.
    paths.push_back(folder + "/tail-1g.tif");
    writeTiffWithTail(paths.back(), (uint64_t(1) << 30) + 4096);
    // Opening a FIFO for reading blocks until a writer appears, so one is created only when the
    // caller asks.
    if (fifo) {
        paths.push_back(folder + "/fifo.jpg");
        ::mkfifo(paths.back().c_str(), 0600);
    }
    return paths;
}

}  // namespace imaging::hostile

// ---- JPEG 2000, PNM, DICOM and TGA ----
namespace imaging::hostile {

namespace {

// Writes the low byte first, as DICOM and TGA store numbers.
void putLe16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    putLe16(v, x & 0xFFFF);
    putLe16(v, x >> 16);
}

// Writes `head`, then `tailBytes` more: a hole (zeros) when `sparse`, else filled by `fill`.
template <typename Fill>
bool writeWithTail(const std::string& path, const std::vector<uint8_t>& head, uint64_t tailBytes,
                   bool sparse, Fill fill) {
    // `head` is written in either case. The sparse path then grows the file by tailBytes without
    // writing them.
    if (!writeFile(path, head)) return false;
    if (sparse) return ::truncate(path.c_str(), off_t(head.size() + tailBytes)) == 0;
    std::ofstream f(path, std::ios::binary | std::ios::app);
    std::vector<uint8_t> chunk;
    // The tail comes in chunks of at most 1 MiB, and fill receives the offset into the tail and
    // the count. The loop advances by what fill appended, so fill must append at least one byte
    // each call.
    for (uint64_t done = 0; done < tailBytes; done += chunk.size()) {
        chunk.clear();
        const uint64_t left = tailBytes - done;
        fill(done, left < (1 << 20) ? left : (1 << 20), chunk);
        f.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    }
    return bool(f);
}

}  // namespace

std::vector<uint8_t> tiledJpeg2000(int width, int height, int tileWidth, int tileHeight,
                                   int components) {
    std::vector<uint8_t> j = emptyJpeg2000(width, height, components);
    // SIZ's tile size follows the marker (2), length (2), Rsiz (2) and four 32-bit fields.
    const size_t at = 2 + 2 + 2 + 2 + 16;
    j[at] = uint8_t(tileWidth >> 24);
    j[at + 1] = uint8_t(tileWidth >> 16);
    j[at + 2] = uint8_t(tileWidth >> 8);
    j[at + 3] = uint8_t(tileWidth);
    j[at + 4] = uint8_t(tileHeight >> 24);
    j[at + 5] = uint8_t(tileHeight >> 16);
    j[at + 6] = uint8_t(tileHeight >> 8);
    j[at + 7] = uint8_t(tileHeight);
    return j;
}

// A binary PPM whose header comment is commentBytes long. It holds "P6\n#" and a hole of that many
// zero bytes. A line break then ends the comment, followed by size 1 x 1, maxval 255 and one RGB
// pixel.
bool writePnmWithComment(const std::string& path, uint64_t commentBytes) {
    const std::string head = "P6\n#";
    // The explicit length 12 keeps the final \x00 byte, which construction from a plain C string
    // would drop.
    const std::string tail("\n1 1\n255\n\xFF\x80\x00", 12);
    if (!writeFile(path, std::vector<uint8_t>(head.begin(), head.end()))) return false;
    if (::truncate(path.c_str(), off_t(head.size() + commentBytes)) != 0) return false;
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f.write(tail.data(), std::streamsize(tail.size()));
    return bool(f);
}

bool writeDicom(const std::string& path, int width, int height, int bits, int samples, bool planar,
                bool sparse) {
    // A 128-byte zero preamble, then "DICM", as DICOM files begin.
    std::vector<uint8_t> d(128, 0);
    d.insert(d.end(), {'D', 'I', 'C', 'M'});
    auto element = [&](unsigned group, unsigned element, const char* vr, std::string value) {
        // DICOM values have even length. UI values are padded with a NUL and others with a space,
        // so the 19-character transfer syntax becomes 20 bytes.
        if (value.size() % 2) value += (vr[0] == 'U' && vr[1] == 'I') ? '\0' : ' ';
        putLe16(d, group);
        putLe16(d, element);
        d.insert(d.end(), vr, vr + 2);
        putLe16(d, unsigned(value.size()));
        d.insert(d.end(), value.begin(), value.end());
    };
    // Every value written through `us` goes to group 0x0028 as a 2-byte little-endian US.
    auto us = [&](unsigned element, unsigned value) {
        std::string v(2, '\0');
        v[0] = char(value & 0xFF);
        v[1] = char(value >> 8);
        putLe16(d, 0x0028);
        putLe16(d, element);
        d.insert(d.end(), {'U', 'S'});
        putLe16(d, 2);
        d.insert(d.end(), v.begin(), v.end());
    };
    element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");  // explicit VR little endian
    // Samples per pixel, photometric interpretation, planar configuration (RGB only), rows,
    // columns, bits allocated and bits stored, and pixel representation 0 (unsigned).
    us(0x0002, unsigned(samples));
    element(0x0028, 0x0004, "CS", samples == 3 ? "RGB" : "MONOCHROME2");
    if (samples == 3) us(0x0006, planar ? 1 : 0);
    us(0x0010, unsigned(height));
    us(0x0011, unsigned(width));
    us(0x0100, unsigned(bits));
    us(0x0101, unsigned(bits));
    us(0x0103, 0);
    const int bytes = bits / 8;
    // For 16384 x 16384 at 16 bits, plane is 536,870,912 bytes, which still fits the 32-bit length
    // written below.
    const uint64_t plane = uint64_t(width) * uint64_t(height) * uint64_t(bytes);
    const uint64_t total = plane * uint64_t(samples);
    putLe16(d, 0x7FE0);
    putLe16(d, 0x0010);
    // An explicit-VR OB or OW element has two reserved zero bytes and a 32-bit length.
    d.insert(d.end(), {uint8_t('O'), uint8_t(bits == 16 ? 'W' : 'B'), 0, 0});
    putLe32(d, uint32_t(total));
    // Dark (red) on the left, bright (blue) on the right.
    auto value = [&](uint64_t sampleIndex) -> unsigned {
        // plane / bytes is width x height. Planar data stores each component's plane in turn,
        // while interleaved data puts a pixel's samples side by side. For example, with width 4
        // and interleaved RGB, sample 7 is pixel 2, component 1 (green), on the right half, so it
        // is 0.
        const uint64_t pixel =
            planar ? sampleIndex % (plane / uint64_t(bytes)) : sampleIndex / uint64_t(samples);
        const int c = planar ? int(sampleIndex / (plane / uint64_t(bytes)))
                             : int(sampleIndex % uint64_t(samples));
        const bool right = int(pixel % uint64_t(width)) >= width / 2;
        const unsigned max = bits == 16 ? 60000 : 250;
        // Grey is max / 20 on the left and max on the right: 12 and 250 at 8 bits, 3000 and 60000
        // at 16.
        if (samples == 1) return right ? max : max / 20;
        return (c == 0 && !right) || (c == 2 && right) ? max : 0;
    };
    return writeWithTail(
        path, d, total, sparse, [&](uint64_t done, uint64_t n, std::vector<uint8_t>& out) {
            // Emits samples from done / bytes up to (done + n) / bytes, little-endian when 16-bit.
            // The 1 MiB chunks are even, so a chunk never splits a sample.
            for (uint64_t i = done / uint64_t(bytes); i < (done + n) / uint64_t(bytes); ++i) {
                const unsigned v = value(i);
                out.push_back(uint8_t(v));
                if (bytes == 2) out.push_back(uint8_t(v >> 8));
            }
        });
}

// A run-length greyscale TGA of width x height 8-bit pixels, made only of run packets of up to 128
// pixels.
std::vector<uint8_t> runLengthTga(int width, int height) {
    // Image type 11 is run-length greyscale; the colour-map fields and x/y origin are zero.
    std::vector<uint8_t> t = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // RLE grey, no colour map
    putLe16(t, unsigned(width));
    putLe16(t, unsigned(height));
    t.push_back(8);     // bits a pixel
    t.push_back(0x20);  // top-left origin
    for (uint64_t left = uint64_t(width) * uint64_t(height); left > 0;) {
        const unsigned n = left < 128 ? unsigned(left) : 128u;
        // The high bit marks a run and the low seven bits hold count minus one. The value byte is
        // the low byte of the remaining count. 11,000 x 11,000 = 121,000,000 pixels take 945,312
        // full runs and one of 64 (header 0xBF), 1,890,644 bytes in all.
        t.push_back(uint8_t(0x80 | (n - 1)));
        t.push_back(uint8_t(left & 0xFF));
        left -= n;
    }
    return t;
}

// Writes JPEG 2000, PPM, DICOM and TGA files with huge claims into `folder` and returns their
// paths in creation order.
std::vector<std::string> writeFormatFamilies(const std::string& folder) {
    std::vector<std::string> paths;
    auto add = [&](const std::string& name) {
        paths.push_back(folder + "/" + name);
        return paths.back();
    };
    // 41,985 tiles (a 135 x 311 grid of 16 x 16) of 16 components, then of 4.
    writeFile(add("tiles-41985x16.j2k"), tiledJpeg2000(2160, 4976, 16, 16, 16));
    writeFile(add("tiles-41985x4.j2k"), tiledJpeg2000(2160, 4976, 16, 16, 4));
    // One component 16 pixels wide and 16,777,216 rows tall, still a single tile.
    writeFile(add("tall-16x16777216.j2k"), emptyJpeg2000(16, 1 << 24, 1));
    writePnmWithComment(add("comment-300m.ppm"), uint64_t(300) << 20);
    // Each DICOM written here is sparse, its pixel data a hole of zeros; the 16-bit one holds
    // 536,870,912 bytes.
    writeDicom(add("mono16-16384.dcm"), 16384, 16384, 16, 1, false, true);
    writeDicom(add("mono8-16384.dcm"), 16384, 16384, 8, 1, false, true);
    writeDicom(add("rgb-13000.dcm"), 13000, 13000, 8, 3, false, true);
    writeFile(add("rle-11000.tga"), runLengthTga(11000, 11000));
    return paths;
}

}  // namespace imaging::hostile
