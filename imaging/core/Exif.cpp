/*
 * Reads the TIFF header at the start of a byte block, takes its byte order from "II" or "MM",
 * checks the 42 marker, then walks the first IFD's 12-byte entries for orientation, X and Y
 * resolution and resolution unit. TiffReader's has() guards each entry and rational read before
 * its bytes are taken. Resolutions given per centimetre are turned into dots per inch.
 */
#include "imaging/core/Exif.h"

namespace imaging {

namespace {

struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    // Compares with size - offset only after offset <= size, so nothing wraps: size 10, offset 8,
    // count 4 gives 4 <= 2, false.
    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint16_t u16(size_t o) const {
        return bigEndian ? uint16_t(data[o] << 8 | data[o + 1])
                         : uint16_t(data[o + 1] << 8 | data[o]);
    }
    uint32_t u32(size_t o) const {
        return bigEndian ? uint32_t(data[o]) << 24 | uint32_t(data[o + 1]) << 16 |
                               uint32_t(data[o + 2]) << 8 | data[o + 3]
                         : uint32_t(data[o + 3]) << 24 | uint32_t(data[o + 2]) << 16 |
                               uint32_t(data[o + 1]) << 8 | data[o];
    }
    // An out-of-range offset or zero denominator gives 0; 300/1 gives 300.
    double rational(uint32_t offset) const {
        if (!has(offset, 8)) return 0;
        const uint32_t den = u32(offset + 4);
        return den ? double(u32(offset)) / den : 0;
    }
};

}  // namespace

ExifInfo parseExifTiff(const uint8_t* data, size_t size) {
    ExifInfo info;
    if (!data || size < 8) return info;
    TiffReader r{data, size, false};
    if (data[0] == 'I' && data[1] == 'I')
        r.bigEndian = false;
    else if (data[0] == 'M' && data[1] == 'M')
        r.bigEndian = true;
    else
        return info;
    if (r.u16(2) != 42) return info;
    const uint32_t ifd = r.u32(4);
    if (!r.has(ifd, 2)) return info;
    const unsigned count = r.u16(ifd);
    int unit = 2;  // inches unless ResolutionUnit says otherwise
    for (unsigned i = 0; i < count; ++i) {
        // Computed in size_t so a large count cannot wrap; entry 0 sits two bytes past the count
        // field.
        const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
        if (!r.has(e, 12)) break;
        const uint16_t tag = r.u16(e);
        const uint16_t type = r.u16(e + 2);
        switch (tag) {
            case 0x0112:  // Orientation, SHORT
                if (type == 3) {
                    // A SHORT value sits inline in the entry's value field; outside 1..8 it
                    // becomes 1.
                    const int v = r.u16(e + 8);
                    info.orientation = (v >= 1 && v <= 8) ? v : 1;
                }
                break;
            case 0x011A:  // XResolution, RATIONAL
                // For a RATIONAL the value field holds the offset of its 8 bytes.
                if (type == 5) info.xResolution = r.rational(r.u32(e + 8));
                break;
            case 0x011B:
                if (type == 5) info.yResolution = r.rational(r.u32(e + 8));
                break;
            case 0x0128:  // ResolutionUnit: 1 none, 2 inch, 3 cm
                if (type == 3) unit = r.u16(e + 8);
                break;
            default:
                break;
        }
    }
    // 118 dots per cm gives about 299.7 dpi; unit 1 or any unknown unit clears both resolutions.
    if (unit == 3) {
        info.xResolution *= 2.54;
        info.yResolution *= 2.54;
    } else if (unit != 2) {
        info.xResolution = info.yResolution = 0;
    }
    return info;
}

}  // namespace imaging
