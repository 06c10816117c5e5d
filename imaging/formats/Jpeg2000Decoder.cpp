/*
 * Decodes a JPEG 2000 file, either a bare code stream or a JP2 box file, into an 8-bit RGB or RGBA
 * Bitmap through OpenJPEG. Before the library allocates anything, readHeader parses the JP2 boxes,
 * the image-size segment and the coding styles of the main header and of every tile-part header,
 * bounding tiles, components and segments. reduceFactor then picks how many resolution levels to
 * drop, and decodeCost prices the decode against the memory budget. OpenJPEG reads the file
 * through the StreamState callbacks, which also poll for cancellation. Its output is checked
 * against the pre-parsed header, then each pixel is converted by sample.
 */
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/Resample.h"
#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

// ---- The header, read before OpenJPEG allocates anything ----

constexpr int kMaxResolutions = 33;  // 32 decomposition levels, the most the standard allows

// The coding style of one component: decomposition levels, code-block and precinct exponents.
struct Style {
    // Defaults that stand until parseStyle replaces them: resolutions counts decomposition levels
    // plus one, cbw and cbh are base-2 exponents of the code-block sides, and ppx and ppy are
    // per-resolution precinct exponents.
    int resolutions = 6;
    int cbw = 6, cbh = 6;
    // Sized so that every resolution index parseStyle accepts, at most 32, fits in the array.
    // Exponent 15 is what a style without explicit precinct sizes gets.
    std::array<uint8_t, kMaxResolutions> ppx{}, ppy{};
    Style() {
        ppx.fill(15);
        ppy.fill(15);
    }
};

struct Component {
    // dx and dy are the sampling steps, and readHeader refuses any below 1. precision is bits per
    // sample, 1 to 128 as read, then held to maxJpeg2000Precision.
    int dx = 1, dy = 1, precision = 8;
};

struct Header {
    // Zero for a bare code stream. decodeJpeg2000 takes a nonzero offset to mean a JP2 file.
    uint64_t codestream = 0;  // offset of the code stream in the file
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t tileWidth = 0, tileHeight = 0, tileX0 = 0, tileY0 = 0;
    std::vector<Component> components;
    int paletteColumns = 0;  // a JP2 palette's output components
    // Tiles across times tiles down of the tile grid, never above maxJpeg2000Tiles once readHeader
    // succeeds.
    int64_t tiles = 0;
    // Over the main header's styles and each tile header's: the fewest resolutions, and what
    // OpenJPEG makes for the costliest tile.
    int minResolutions = kMaxResolutions;
    uint64_t tileStructures = 0;
};

// Big-endian readers. Each wider one is built from two halves of the narrower, so p must hold 2, 4
// or 8 bytes.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// Reads `count` bytes at `at`; false when the file ends first.
bool readExact(const FileSource& source, uint64_t at, void* out, size_t count) {
    // An offset past the end fails before readAt is asked. A short read also fails.
    return at <= source.size() && source.readAt(at, out, count) == count;
}

// A COD or COC segment's style fields, from the number of decomposition levels on.
bool parseStyle(const uint8_t* p, size_t n, bool precincts, Style& s) {
    // The five fixed bytes come first: levels, block width, block height, block style and
    // transform. Precinct bytes, if any, follow them.
    if (n < 5) return false;
    // At most 32 levels, so resolutions stays within 1..33 and indexes ppx and ppy safely.
    if (p[0] > kMaxResolutions - 1) return false;
    s.resolutions = p[0] + 1;
    // Code-block sides of 4 to 1024, at most 4096 samples (OpenJPEG refuses others).
    s.cbw = std::min(p[1] + 2, 10);
    // Stored exponents are minus 2: byte 4 gives 6 (64-sample sides), and any byte above 8 is
    // clamped to 10.
    s.cbh = std::min(p[2] + 2, 10);
    if (precincts) {
        // One byte per resolution. The low nibble is the width exponent and the high nibble the
        // height exponent, so 0x87 gives ppx 7 and ppy 8.
        if (n < 5 + size_t(s.resolutions)) return false;
        for (int r = 0; r < s.resolutions; ++r) {
            s.ppx[size_t(r)] = p[5 + r] & 15;
            s.ppy[size_t(r)] = p[5 + r] >> 4;
        }
    } else {
        s.ppx.fill(15);
        s.ppy.fill(15);
    }
    return true;
}

// Reads the marker segments from `at` up to SOT (main header) or SOD (tile-part header),
// applying COD and COC to `styles`. Returns the offset after the last segment read, or 0.
uint64_t readMarkers(const FileSource& source, uint64_t at, uint16_t until,
                     std::vector<Style>& styles, int64_t& segmentsLeft, std::string& message) {
    // A COC always wins over a COD of the same header, whichever comes first. A COD fills only the
    // components no COC has set here.
    std::vector<bool> own(styles.size(), false);  // set by a COC of this header
    uint8_t m[4];
    std::vector<uint8_t> segment;
    for (;;) {
        // Only the marker is read first, so stopping at `until` needs no length field. The
        // returned offset points at that marker itself.
        if (!readExact(source, at, m, 2)) return 0;
        const uint16_t marker = be16(m);
        if (marker == until) return at;
        // The counter belongs to the caller and is shared across the main header and every tile
        // part, so it caps segments for the whole file.
        if (--segmentsLeft < 0) {
            message = "Unsupported JPEG 2000 picture: too many header segments";
            return 0;
        }
        if (!readExact(source, at + 2, m + 2, 2)) return 0;
        const uint16_t length = be16(m + 2);
        // A marker without an FF high byte, or a length below 2 (the length counts its own two
        // bytes), means the walk has lost the segment structure.
        if ((marker & 0xFF00) != 0xFF00 || length < 2) {
            message = "Damaged JPEG 2000 header";
            return 0;
        }
        // Only the two style segments are loaded. Every other segment is stepped over by its
        // length.
        if (marker == 0xFF52 || marker == 0xFF53) {
            segment.resize(length - 2u);
            if (!readExact(source, at + 4, segment.data(), segment.size())) return 0;
            const uint8_t* p = segment.data();
            size_t n = segment.size();
            if (marker == 0xFF52) {
                // Scod, progression order, layers (2), colour transform, then the style.
                Style s;
                // The low bit of the first byte says whether explicit precinct sizes follow. The
                // style starts after the five leading bytes.
                if (n < 5 || !parseStyle(p + 5, n - 5, p[0] & 1, s)) {
                    message = "Damaged JPEG 2000 coding style";
                    return 0;
                }
                for (size_t c = 0; c < styles.size(); ++c)
                    if (!own[c]) styles[c] = s;
            } else {
                // The component index takes two big-endian bytes once there are 257 or more
                // components, otherwise one.
                const size_t indexBytes = styles.size() >= 257 ? 2 : 1;
                if (n < indexBytes + 1) return 0;
                const size_t c = indexBytes == 2 ? be16(p) : p[0];
                Style s;
                if (c >= styles.size() ||
                    !parseStyle(p + indexBytes + 1, n - indexBytes - 1, p[indexBytes] & 1, s)) {
                    message = "Damaged JPEG 2000 coding style";
                    return 0;
                }
                styles[c] = s;
                own[c] = true;
            }
        }
        // Two marker bytes plus the length, which already includes its own two bytes.
        at += 2 + uint64_t(length);
    }
}

// The JP2 boxes up to the code stream: its offset, and a palette's output components.
bool findCodestream(const FileSource& source, Header& h, std::string& message) {
    uint8_t b[16];
    if (!readExact(source, 0, b, 12)) return false;
    // Any other opening is handled as a bare code stream with codestream left at 0. readHeader
    // then checks the stream's own first markers.
    if (std::memcmp(b, "\0\0\0\x0CjP  \r\n\x87\n", 12) != 0) return true;  // a bare code stream
    uint64_t at = 12;
    // Reads one box header at pos. Length 1 means a 64-bit length follows, and 0 means the box
    // runs to `end`. It fails when the length is shorter than the header or passes `end`, which
    // ends both scan loops.
    auto box = [&](uint64_t pos, uint64_t end, uint64_t& length, uint32_t& type, uint64_t& body) {
        if (pos + 8 > end || !readExact(source, pos, b, 8)) return false;
        length = be32(b);
        type = be32(b + 4);
        body = pos + 8;
        if (length == 1) {
            if (!readExact(source, pos + 8, b + 8, 8)) return false;
            length = be64(b + 8);
            body += 8;
        } else if (length == 0) {
            length = end - pos;
        }
        return length >= body - pos && length <= end - pos;
    };
    const uint64_t end = source.size();
    uint64_t length = 0, body = 0;
    uint32_t type = 0;
    while (box(at, end, length, type, body)) {
        if (type == 0x6A703263) {  // jp2c
            h.codestream = body;
            return true;
        }
        if (type == 0x6A703268) {  // jp2h: look for a palette (pclr)
            uint64_t in = body, subLength = 0, subBody = 0;
            uint32_t subType = 0;
            // Sub-boxes are bounded by the enclosing box's end, not the file's.
            while (box(in, at + length, subLength, subType, subBody)) {
                // After the 2-byte entry count, the third byte of the palette body is its number
                // of output columns.
                if (subType == 0x70636C72 && readExact(source, subBody, b, 3))
                    h.paletteColumns = b[2];
                in += subLength;
            }
        }
        // box accepts only lengths of at least the 8-byte header, so `at` always advances.
        at += length;
    }
    message = "No JPEG 2000 code stream in the file";
    return false;
}

// ceil(v / 2^shift); for example ceilShift(100, 3) is 13.
uint64_t ceilShift(uint64_t v, int shift) { return (v + (uint64_t(1) << shift) - 1) >> shift; }

// What OpenJPEG makes for one tile of `width` x `height` (picture samples) in these styles:
// precincts and code-blocks of every resolution.
uint64_t tileStructures(const Header& h, const std::vector<Style>& styles, uint64_t width,
                        uint64_t height, const DecodeLimits& limits) {
    uint64_t bytes = 0;
    for (size_t c = 0; c < h.components.size(); ++c) {
        const Style& s = styles[c];
        const uint64_t cw =
            (width + uint64_t(h.components[c].dx) - 1) / uint64_t(h.components[c].dx);
        const uint64_t ch =
            (height + uint64_t(h.components[c].dy) - 1) / uint64_t(h.components[c].dy);
        for (int r = 0; r < s.resolutions; ++r) {
            // r 0 is the lowest resolution, reduced resolutions-1 times. The top resolution is the
            // full component.
            const int level = s.resolutions - 1 - r;
            // One more on each side for a grid that does not start at the origin.
            const uint64_t rw = ceilShift(cw, level) + 1, rh = ceilShift(ch, level) + 1;
            const int px = s.ppx[size_t(r)], py = s.ppy[size_t(r)];
            const uint64_t pw = ceilShift(rw, px) + 1, ph = ceilShift(rh, py) + 1;
            const int bands = r == 0 ? 1 : 3;
            // Resolution 0 holds one low-pass band at its own size. Each higher one holds three
            // sub-bands of about half its size.
            const uint64_t bw = r == 0 ? rw : ceilShift(rw, 1), bh = r == 0 ? rh : ceilShift(rh, 1);
            const int sub = r == 0 ? 0 : 1;
            // A code-block never exceeds its precinct. Above resolution 0 the cap is one less
            // because sub-bands are half size. Example: rw 513, px 15 and cbw 6 give pw 2, bw 257
            // and 7 block columns.
            const int cbw = std::max(0, std::min(s.cbw, px - sub));
            const int cbh = std::max(0, std::min(s.cbh, py - sub));
            // A precinct border cuts at most one more code-block in each row and column.
            const uint64_t blocks = (ceilShift(bw, cbw) + pw) * (ceilShift(bh, cbh) + ph);
            bytes += uint64_t(bands) * (blocks * limits.jpeg2000CodeBlockBytes +
                                        pw * ph * limits.jpeg2000PrecinctBytes);
        }
    }
    return bytes;
}

bool readHeader(const FileSource& source, const DecodeLimits& limits, Header& h,
                std::string& message) {
    if (!findCodestream(source, h, message)) {
        // findCodestream can fail without a message, for instance when the file is shorter than
        // the JP2 signature.
        if (message.empty()) message = "Not a JPEG 2000 file";
        return false;
    }
    uint8_t s[40];
    // The code stream must open with its start marker followed by the image-size marker.
    if (!readExact(source, h.codestream, s, 6) || be16(s) != 0xFF4F || be16(s + 2) != 0xFF51) {
        message = "Not a JPEG 2000 code stream";
        return false;
    }
    const uint16_t length = be16(s + 4);
    // The size segment holds 38 fixed bytes plus 3 per component, so 41 is the one-component
    // minimum. The 38 bytes read start with Rsiz.
    if (length < 41 || !readExact(source, h.codestream + 6, s, 38)) {
        message = "Damaged JPEG 2000 header";
        return false;
    }
    // Rsiz, then the picture, its offset, the tile size and the tiles' offset.
    h.x1 = be32(s + 2);
    h.y1 = be32(s + 6);
    h.x0 = be32(s + 10);
    h.y0 = be32(s + 14);
    h.tileWidth = be32(s + 18);
    h.tileHeight = be32(s + 22);
    h.tileX0 = be32(s + 26);
    h.tileY0 = be32(s + 30);
    const int count = be16(s + 34);
    // The picture must be non-empty. The tile grid origin must lie at or before the picture
    // origin, and the first tile must reach into the picture.
    if (h.x0 >= h.x1 || h.y0 >= h.y1 || h.tileWidth == 0 || h.tileHeight == 0 || h.tileX0 > h.x0 ||
        h.tileY0 > h.y0 || uint64_t(h.tileX0) + h.tileWidth <= h.x0 ||
        uint64_t(h.tileY0) + h.tileHeight <= h.y0) {
        message = "Damaged JPEG 2000 header";
        return false;
    }
    if (!pictureSizeAllowed(int64_t(h.x1) - h.x0, int64_t(h.y1) - h.y0)) {
        message = "Picture too large";
        return false;
    }
    // A palette can output more components than the stream holds, so the limit applies to the
    // larger count.
    const int outputs = std::max(count, h.paletteColumns);
    if (count < 1 || outputs > limits.maxJpeg2000Components) {
        message = "Unsupported JPEG 2000 picture: " + std::to_string(outputs) + " components";
        return false;
    }
    uint8_t c[3 * 4];
    // Each component takes exactly 3 bytes (precision with sign, dx, dy), and the length must
    // match the count exactly.
    if (length != 38 + 3 * count || !readExact(source, h.codestream + 42, c, size_t(3 * count))) {
        message = "Damaged JPEG 2000 header";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // The low 7 bits hold precision minus one. The sign bit is dropped here.
        Component comp{c[3 * i + 1], c[3 * i + 2], (c[3 * i] & 0x7F) + 1};
        if (comp.dx < 1 || comp.dy < 1 || comp.precision > limits.maxJpeg2000Precision) {
            message = "Unsupported JPEG 2000 component";
            return false;
        }
        h.components.push_back(comp);
    }
    // Tiles are counted from the grid origin, rounding up: x1 1000, tileX0 0 and width 256 give 4
    // columns.
    const int64_t across = (int64_t(h.x1) - h.tileX0 + h.tileWidth - 1) / h.tileWidth;
    const int64_t down = (int64_t(h.y1) - h.tileY0 + h.tileHeight - 1) / h.tileHeight;
    // Each side alone can hold 2^32 tiles (a picture far from the origin): checked before the
    // product.
    if (across > limits.maxJpeg2000Tiles || down > limits.maxJpeg2000Tiles ||
        (h.tiles = across * down) > limits.maxJpeg2000Tiles) {
        message = "Unsupported JPEG 2000 picture: too many tiles";
        return false;
    }
    // Each tile needs at least jpeg2000TilePartBytes of code stream. A grid the remaining bytes
    // cannot cover is refused before the styles are parsed.
    if (uint64_t(h.tiles) * uint64_t(limits.jpeg2000TilePartBytes) >
        source.size() - std::min(source.size(), h.codestream)) {
        message = "Picture too large for its data";
        return false;
    }
    // The main header's styles, then each tile part's.
    const uint64_t tw = std::min<uint64_t>(h.tileWidth, uint64_t(h.x1) - h.x0);
    const uint64_t th = std::min<uint64_t>(h.tileHeight, uint64_t(h.y1) - h.y0);
    // Folds one header's styles into the running fewest resolutions and the largest per-tile
    // structure estimate.
    const auto note = [&](const std::vector<Style>& styles) {
        for (const Style& st : styles)
            h.minResolutions = std::min(h.minResolutions, st.resolutions);
        h.tileStructures = std::max(h.tileStructures, tileStructures(h, styles, tw, th, limits));
    };
    std::vector<Style> mainStyles(static_cast<size_t>(count));
    int64_t segmentsLeft = limits.maxJpeg2000HeaderSegments;
    uint64_t at =
        readMarkers(source, h.codestream + 4 + length, 0xFF90, mainStyles, segmentsLeft, message);
    note(mainStyles);
    int64_t parts = 0;
    uint8_t sot[12];
    // A 0 from readMarkers, a short read or a missing tile-part marker ends the walk. Any message
    // already set still fails the header at the end.
    while (at != 0 && readExact(source, at, sot, 12) && be16(sot) == 0xFF90) {
        if (++parts > limits.maxJpeg2000TileParts) {
            message = "Unsupported JPEG 2000 picture: too many tile parts";
            return false;
        }
        // The tile part's length, counted from its own marker, so at + partLength is the next tile
        // part.
        const uint32_t partLength = be32(sot + 6);
        // Each tile part starts from the main header's styles and may override them.
        std::vector<Style> styles = mainStyles;
        // A header cut short still counts with what it set.
        const bool whole = readMarkers(source, at + 12, 0xFF93, styles, segmentsLeft, message) != 0;
        note(styles);
        if (!whole) break;
        if (partLength == 0) break;  // the last tile part runs to the end
        at += partLength;
    }
    // Running off the end of the file leaves the message empty and still succeeds. Damage and
    // limit errors do not.
    return message.empty();
}

uint32_t reduced(uint64_t length, int factor) {
    // The size OpenJPEG gives a length at this reduction, rounding up: 1001 at factor 2 is 251.
    return uint32_t((length + (uint64_t(1) << factor) - 1) >> factor);
}

// How many resolution levels to drop: the most that still give the size the caller needs.
int reduceFactor(const Header& h, const DecodeOptions& options) {
    const int64_t width = int64_t(h.x1) - h.x0, height = int64_t(h.y1) - h.y0;
    // The full size by default. A box fits the picture inside it, and otherwise a minScale below 1
    // scales each side to at least 1.
    Size want{int(width), int(height)};
    if (options.boxWidth > 0 && options.boxHeight > 0)
        want = fitInBox(int(width), int(height), options.boxWidth, options.boxHeight);
    else if (options.minScale < 1)
        want = {std::max(1, int(width * std::max(options.minScale, 0.0))),
                std::max(1, int(height * std::max(options.minScale, 0.0)))};
    int factor = 0;
    // The factor must stay below the fewest resolutions of any tile, and both sides must stay at
    // least the wanted size. Example: 4000x3000 wanted at 1000x750 stops at factor 2, since factor
    // 3 gives 500x375.
    while (factor + 1 < h.minResolutions &&
           reduced(uint64_t(width), factor + 1) >= uint32_t(want.width) &&
           reduced(uint64_t(height), factor + 1) >= uint32_t(want.height))
        ++factor;
    return factor;
}

// Everything the decode holds: OpenJPEG's records for every tile, the structures of the largest
// tile, the code stream it reads in, 32 bits a sample of every component in its tile and again in
// the picture, and our RGBA result with its fitted copy.
uint64_t decodeCost(const Header& h, int factor, uint64_t streamBytes,
                    const DecodeOptions& options) {
    const DecodeLimits& limits = options.limits;
    const uint64_t n = h.components.size();
    // Fixed records per tile, plus per-component records inside each tile.
    uint64_t bytes =
        uint64_t(h.tiles) * (limits.jpeg2000TileBytes + n * limits.jpeg2000TileComponentBytes);
    bytes += h.tileStructures + streamBytes;
    for (const Component& c : h.components) {
        const uint64_t w = (uint64_t(h.x1) - h.x0 + uint64_t(c.dx) - 1) / uint64_t(c.dx);
        const uint64_t ht = (uint64_t(h.y1) - h.y0 + uint64_t(c.dy) - 1) / uint64_t(c.dy);
        // 8 bytes a sample: a 4-byte value in the tile buffer and another in the picture, at each
        // component's own step and reduced size.
        bytes += pictureBytes(reduced(w, factor), reduced(ht, factor), 8);
    }
    // A palette expands to its columns at full resolution.
    if (h.paletteColumns > 0)
        bytes += pictureBytes(reduced(uint64_t(h.x1) - h.x0, factor),
                              reduced(uint64_t(h.y1) - h.y0, factor), 4 * h.paletteColumns);
    bytes += pictureBytes(reduced(uint64_t(h.x1) - h.x0, factor),
                          reduced(uint64_t(h.y1) - h.y0, factor), 4);
    // The fitted copy is priced only when a box was asked for.
    if (options.boxWidth > 0) bytes += pictureBytes(options.boxWidth, options.boxHeight, 4);
    return bytes;
}

// ---- OpenJPEG over the file ----

struct StreamState {
    // pos is the next byte to read. cancelled and readError let `failed` choose the message once
    // OpenJPEG gives up.
    const FileSource* source;
    uint64_t pos;
    const DecodeOptions* options;
    bool cancelled = false;
    bool readError = false;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<StreamState*>(user);
    // Reads come between tiles as well as in the header: the place to stop a long decode.
    if (s->options->cancelled && s->options->cancelled()) {
        s->cancelled = true;
        // All bits set is OpenJPEG's end-of-stream value, and it makes the decode fail.
        return OPJ_SIZE_T(-1);
    }
    try {
        const size_t n = s->source->readAt(s->pos, buffer, count);
        if (n == 0) return OPJ_SIZE_T(-1);
        s->pos += n;
        return n;
    } catch (const std::exception&) {
        s->readError = true;
        return OPJ_SIZE_T(-1);
    }
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<StreamState*>(user);
    const uint64_t length = s->source->size();
    if (count < 0) return -1;
    // A skip is clamped at the file end and reports the bytes actually skipped.
    const uint64_t n = std::min<uint64_t>(uint64_t(count), length - std::min(length, s->pos));
    s->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL seekTo(OPJ_OFF_T position, void* user) {
    auto* s = static_cast<StreamState*>(user);
    // Seeking exactly to the end is allowed. Anything beyond it fails.
    if (position < 0 || uint64_t(position) > s->source->size()) return OPJ_FALSE;
    s->pos = uint64_t(position);
    return OPJ_TRUE;
}

void onError(const char* message, void* user) {
    auto* text = static_cast<std::string*>(user);
    // Only the first error is kept, with trailing line breaks trimmed.
    if (text->empty()) *text = message;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
}

void ignore(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// One component sample as 8 bits.
inline uint8_t sample(const opj_image_comp_t& c, int x, int y) {
    // Picture coordinates map to component samples by the sampling step, clamped to the last
    // column or row: dx 2 and x 7 read column 3.
    const int cx = std::min(int(c.w) - 1, int(x / std::max<OPJ_UINT32>(c.dx, 1)));
    const int cy = std::min(int(c.h) - 1, int(y / std::max<OPJ_UINT32>(c.dy, 1)));
    int v = c.data[size_t(cy) * c.w + size_t(cx)];
    // A signed sample is shifted by half its range to become unsigned.
    if (c.sgnd) v += 1 << (c.prec - 1);
    // Wider samples drop low bits (12-bit 4095 becomes 255). Narrower ones are stretched: 4-bit 5
    // becomes 85.
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v = v * 255 / ((1 << c.prec) - 1);
    return uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

LoadResult decodeJpeg2000(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    const auto stop = [&] { return options.cancelled && options.cancelled(); };
    Header header;
    // Everything is checked and priced before OpenJPEG is created.
    if (!readHeader(source, options.limits, header, result.message)) return result;
    const int factor = reduceFactor(header, options);
    MemoryBudget::Reservation held;
    // The whole file size stands in for the code stream bytes. The reservation is held until
    // return.
    if (!admitDecode(options, decodeCost(header, factor, source.size(), options), held, result))
        return result;
    if (stop()) {
        result.message = "Cancelled";
        return result;
    }

    // JP2 files need the JP2 codec, which reads the boxes itself.
    const bool jp2 = header.codestream > 0;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    std::string error;
    opj_set_error_handler(codec.get(), onError, &error);
    opj_set_warning_handler(codec.get(), ignore, nullptr);
    opj_set_info_handler(codec.get(), ignore, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) {
        result.message = "JPEG 2000 decoder setup failed";
        return result;
    }
    // OpenJPEG reads from the file start in both cases. The skip and seek callbacks let it jump.
    StreamState state{&source, 0, &options};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_TRUE));
    opj_stream_set_user_data(stream.get(), &state, nullptr);
    opj_stream_set_user_data_length(stream.get(), source.size());
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);
    const auto failed = [&] {
        result.message = state.cancelled   ? "Cancelled"
                         : state.readError ? "Stream read error"
                         : error.empty()   ? "Cannot decode JPEG 2000 data"
                                           : error;
        return result;
    };

    opj_image_t* raw = nullptr;
    const bool headerOk = opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!headerOk || !image) return failed();
    // The library must see the header read above; anything else is a file that reads two ways.
    if (image->x0 != header.x0 || image->y0 != header.y0 || image->x1 != header.x1 ||
        image->y1 != header.y1 || image->numcomps != header.components.size()) {
        result.message = "Damaged JPEG 2000 header";
        return result;
    }
    // The reduction factor must be set after the header is read and before decoding. Factor 0
    // leaves the default.
    if ((factor > 0 && !opj_set_decoded_resolution_factor(codec.get(), OPJ_UINT32(factor))) ||
        !opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return failed();
    if (stop()) {
        result.message = "Cancelled";
        return result;
    }
    const int n = int(image->numcomps);
    const int fullWidth = int(image->x1 - image->x0), fullHeight = int(image->y1 - image->y0);
    // Reduced size comes from canvas coordinates: x0 3, x1 1003 at factor 2 gives 251 - 1 = 250
    // columns.
    const int width = int(reduced(image->x1, factor) - reduced(image->x0, factor));
    const int height = int(reduced(image->y1, factor) - reduced(image->y0, factor));
    // The library's output is checked again, since sample indexes comps[i].data and shifts by
    // prec.
    if (n < 1 || n > options.limits.maxJpeg2000Components || width <= 0 || height <= 0 ||
        !image->comps[0].data) {
        result.message = "Empty JPEG 2000 picture";
        return result;
    }
    for (int i = 0; i < n; ++i)
        if (!image->comps[i].data || image->comps[i].prec < 1 || image->comps[i].prec > 31 ||
            image->comps[i].w == 0 || image->comps[i].h == 0) {
            result.message = "Unsupported JPEG 2000 component";
            return result;
        }
    // One component gives grey, two grey with alpha, three RGB, and four or more RGBA with the
    // fourth as alpha. Components past the fourth are ignored.
    const bool colour = n >= 3;
    const bool alpha = n == 2 || n >= 4;
    Bitmap picture(width, height, alpha ? 4 : 3);
    const opj_image_comp_t* c = image->comps;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = picture.row(y);
        for (int x = 0; x < width; ++x, out += picture.channels) {
            const uint8_t r = sample(c[0], x, y);
            out[0] = r;
            out[1] = colour ? sample(c[1], x, y) : r;
            out[2] = colour ? sample(c[2], x, y) : r;
            if (alpha) out[3] = sample(c[colour ? 3 : 1], x, y);
        }
    }
    // No resolution is taken from the file.
    picture.dpiX = picture.dpiY = kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "JPEG 2000";
    // The full size is reported before reduction, so callers can see how much was dropped.
    result.fullWidth = fullWidth;
    result.fullHeight = fullHeight;
    return result;
}

}  // namespace imaging::detail
