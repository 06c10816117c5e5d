// Uncompressed DICOM pictures: little-endian transfer syntaxes (explicit or implicit VR), 8 or 16
// bits, monochrome or RGB. The ImageMagick packaged here no longer reads DICOM at all.
#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool explicitVr;

    bool has(size_t n) const { return n <= size - pos; }
    unsigned u16(size_t at) const { return unsigned(data[at] | data[at + 1] << 8); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
};

struct Element {
    unsigned group = 0, element = 0;
    uint32_t length = 0;  // 0xFFFFFFFF: undefined
    size_t value = 0;     // offset of the value
};

constexpr uint32_t kUndefined = 0xFFFFFFFF;

bool longForm(const char vr[2]) {
    static const char* longs[] = {"OB", "OD", "OF", "OL", "OW", "SQ", "UC",
                                  "UN", "UR", "UT", "OV", "SV", "UV"};
    for (const char* l : longs)
        if (vr[0] == l[0] && vr[1] == l[1]) return true;
    return false;
}

bool readElement(Reader& r, Element& e) {
    if (!r.has(8)) return false;
    e.group = r.u16(r.pos);
    e.element = r.u16(r.pos + 2);
    const bool item = e.group == 0xFFFE;
    const bool explicitVr = r.explicitVr && !item;
    if (explicitVr) {
        const char vr[2] = {char(r.data[r.pos + 4]), char(r.data[r.pos + 5])};
        if (longForm(vr)) {
            if (!r.has(12)) return false;
            e.length = r.u32(r.pos + 8);
            r.pos += 12;
        } else {
            e.length = r.u16(r.pos + 6);
            r.pos += 8;
        }
    } else {
        e.length = r.u32(r.pos + 4);
        r.pos += 8;
    }
    e.value = r.pos;
    return true;
}

// Skips an element of undefined length (a sequence or an item) up to its delimiter.
bool skipUndefined(Reader& r, int depth) {
    if (depth > 16) return false;
    Element e;
    while (readElement(r, e)) {
        if (e.group == 0xFFFE && (e.element == 0xE00D || e.element == 0xE0DD))
            return true;  // item or sequence delimiter
        if (e.length == kUndefined) {
            if (!skipUndefined(r, depth + 1)) return false;
        } else {
            if (!r.has(e.length)) return false;
            r.pos += e.length;
        }
    }
    return false;
}

}  // namespace

LoadResult decodeDicom(const uint8_t* data, size_t size, Bitmap& bitmap,
                       const DecodeOptions& options) {
    LoadResult result;
    if (size < 132 || std::memcmp(data + 128, "DICM", 4) != 0) {
        result.message = "Not a DICOM file";
        return result;
    }
    Reader r{data, size, 132, true};
    std::string syntax;
    unsigned rows = 0, columns = 0, samples = 1, bits = 0, planar = 0, sign = 0;
    std::string photometric;
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    Element e;
    for (;;) {
        // The meta group is always explicit; the data set follows the transfer syntax.
        if (r.explicitVr && syntax == "1.2.840.10008.1.2" && r.has(2) && r.u16(r.pos) != 0x0002)
            r.explicitVr = false;
        if (!readElement(r, e)) break;
        if (e.length == kUndefined) {
            if (e.group == 0x7FE0 && e.element == 0x0010) {
                result.message = "Compressed DICOM pixel data is not supported";
                return result;
            }
            if (!skipUndefined(r, 0)) break;
            continue;
        }
        if (!r.has(e.length)) break;
        const uint8_t* v = data + e.value;
        auto text = [&] {
            std::string s(reinterpret_cast<const char*>(v), e.length);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
            return s;
        };
        auto us = [&] { return e.length >= 2 ? r.u16(e.value) : 0u; };
        if (e.group == 0x0002 && e.element == 0x0010)
            syntax = text();
        else if (e.group == 0x0028 && e.element == 0x0002)
            samples = us();
        else if (e.group == 0x0028 && e.element == 0x0004)
            photometric = text();
        else if (e.group == 0x0028 && e.element == 0x0006)
            planar = us();
        else if (e.group == 0x0028 && e.element == 0x0010)
            rows = us();
        else if (e.group == 0x0028 && e.element == 0x0011)
            columns = us();
        else if (e.group == 0x0028 && e.element == 0x0100)
            bits = us();
        else if (e.group == 0x0028 && e.element == 0x0103)
            sign = us();
        else if (e.group == 0x7FE0 && e.element == 0x0010) {
            pixels = v;
            pixelBytes = e.length;
            break;
        }
        r.pos += e.length;
    }
    if (!syntax.empty() && syntax != "1.2.840.10008.1.2" && syntax != "1.2.840.10008.1.2.1") {
        result.message = "Unsupported DICOM transfer syntax " + syntax;
        return result;
    }
    const bool rgb = samples == 3 && photometric == "RGB";
    const bool mono =
        samples == 1 && (photometric == "MONOCHROME1" || photometric == "MONOCHROME2");
    if (!pixels || rows == 0 || columns == 0 || (bits != 8 && bits != 16) || !(rgb || mono)) {
        result.message = "Unsupported or damaged DICOM picture";
        return result;
    }
    if (!pictureSizeAllowed(columns, rows)) {
        result.message = "Picture too large";
        return result;
    }
    const size_t count = size_t(rows) * columns;
    const size_t bytesPer = bits / 8;
    if (pixelBytes < count * samples * bytesPer) {
        result.message = "DICOM pixel data too short";
        return result;
    }
    MemoryBudget::Reservation held;
    if (!admitDecode(options, pictureBytes(columns, rows, 3), held, result)) return result;
    Bitmap picture(int(columns), int(rows), 3);
    auto sampleAt = [&](size_t i) -> int {
        if (bits == 8) return sign ? int(int8_t(pixels[i])) + 128 : pixels[i];
        const unsigned raw = unsigned(pixels[2 * i] | pixels[2 * i + 1] << 8);
        return sign ? int(int16_t(raw)) : int(raw);
    };
    if (rgb) {
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < 3; ++c) {
                const size_t at = planar ? c * count + i : i * 3 + c;
                const int s = sampleAt(at);
                picture.pixels[i * 3 + c] = uint8_t(bits == 8 ? s : std::clamp(s >> 8, 0, 255));
            }
    } else {
        // Stretch the values present over the grey scale.
        int lo = sampleAt(0), hi = lo;
        for (size_t i = 1; i < count; ++i) {
            lo = std::min(lo, sampleAt(i));
            hi = std::max(hi, sampleAt(i));
        }
        if (bits == 8 && !sign) {
            lo = 0;
            hi = 255;
        }
        const int range = std::max(1, hi - lo);
        for (size_t i = 0; i < count; ++i) {
            int g = int((int64_t(sampleAt(i)) - lo) * 255 / range);
            if (photometric == "MONOCHROME1") g = 255 - g;
            std::memset(&picture.pixels[i * 3], std::clamp(g, 0, 255), 3);
        }
    }
    picture.dpiX = picture.dpiY = kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "DICOM";
    return result;
}

}  // namespace imaging::detail
