// Uncompressed DICOM pictures: little-endian transfer syntaxes (explicit or implicit VR), 8 or 16
// bits, monochrome or RGB. The ImageMagick packaged here no longer reads DICOM at all. The file is
// read through: the header element by element, the samples in batches of rows; a reduced decode
// (thumbnail) averages blocks of samples as it reads and never holds the full picture.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/Resample.h"
#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

// The header through a window of the file.
class Reader {
public:
    explicit Reader(const FileSource& source) : source_(source) {}

    // `n` (at most kMaxRead) bytes at `at`; false when the file ends first.
    bool get(uint64_t at, uint8_t* out, size_t n) {
        if (at < start_ || at + n > start_ + length_) {
            start_ = at;
            length_ = source_.readAt(at, window_, sizeof window_);
        }
        if (at + n > start_ + length_) return false;
        std::memcpy(out, window_ + (at - start_), n);
        return true;
    }
    uint64_t size() const { return source_.size(); }

    static constexpr size_t kMaxRead = 64;
    bool explicitVr = true;

private:
    const FileSource& source_;
    uint8_t window_[1 << 16];
    uint64_t start_ = 0;
    size_t length_ = 0;
};

unsigned u16(const uint8_t* p) { return unsigned(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }

struct Element {
    unsigned group = 0, element = 0;
    uint32_t length = 0;  // 0xFFFFFFFF: undefined
    uint64_t value = 0;   // offset of the value
};

constexpr uint32_t kUndefined = 0xFFFFFFFF;

bool longForm(const uint8_t vr[2]) {
    static const char* longs[] = {"OB", "OD", "OF", "OL", "OW", "SQ", "UC",
                                  "UN", "UR", "UT", "OV", "SV", "UV"};
    for (const char* l : longs)
        if (vr[0] == uint8_t(l[0]) && vr[1] == uint8_t(l[1])) return true;
    return false;
}

bool readElement(Reader& r, uint64_t& pos, Element& e) {
    uint8_t h[12];
    if (!r.get(pos, h, 8)) return false;
    e.group = u16(h);
    e.element = u16(h + 2);
    const bool item = e.group == 0xFFFE;
    if (r.explicitVr && !item) {
        if (longForm(h + 4)) {
            if (!r.get(pos, h, 12)) return false;
            e.length = u32(h + 8);
            pos += 12;
        } else {
            e.length = u16(h + 6);
            pos += 8;
        }
    } else {
        e.length = u32(h + 4);
        pos += 8;
    }
    e.value = pos;
    return true;
}

// Skips an element of undefined length (a sequence or an item) up to its delimiter.
bool skipUndefined(Reader& r, uint64_t& pos, int depth) {
    if (depth > 16) return false;
    Element e;
    while (readElement(r, pos, e)) {
        if (e.group == 0xFFFE && (e.element == 0xE00D || e.element == 0xE0DD))
            return true;  // item or sequence delimiter
        if (e.length == kUndefined) {
            if (!skipUndefined(r, pos, depth + 1)) return false;
        } else {
            pos += e.length;
            if (pos > r.size()) return false;
        }
    }
    return false;
}

struct Picture {
    std::string syntax, photometric;
    unsigned rows = 0, columns = 0, samples = 1, bits = 0, planar = 0, sign = 0;
    uint64_t pixels = 0;  // offset of the samples
    uint64_t pixelBytes = 0;
    bool found = false;
};

bool readHeader(const FileSource& source, Picture& p, std::string& message) {
    Reader r(source);
    uint8_t v[Reader::kMaxRead];
    if (!r.get(128, v, 4) || std::memcmp(v, "DICM", 4) != 0) {
        message = "Not a DICOM file";
        return false;
    }
    uint64_t pos = 132;
    Element e;
    for (;;) {
        // The meta group is always explicit; the data set follows the transfer syntax.
        if (r.explicitVr && p.syntax == "1.2.840.10008.1.2" && r.get(pos, v, 2) && u16(v) != 0x0002)
            r.explicitVr = false;
        if (!readElement(r, pos, e)) break;
        if (e.length == kUndefined) {
            if (e.group == 0x7FE0 && e.element == 0x0010) {
                message = "Compressed DICOM pixel data is not supported";
                return false;
            }
            if (!skipUndefined(r, pos, 0)) break;
            continue;
        }
        if (e.value + e.length > r.size()) break;
        if (e.group == 0x7FE0 && e.element == 0x0010) {
            p.pixels = e.value;
            p.pixelBytes = e.length;
            p.found = true;
            break;
        }
        if (e.group == 0x0002 || e.group == 0x0028) {
            const size_t n = std::min<size_t>(e.length, Reader::kMaxRead);
            if (!r.get(e.value, v, n)) break;
            auto text = [&] {
                std::string s(reinterpret_cast<const char*>(v), n);
                while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
                return s;
            };
            const unsigned us = n >= 2 ? u16(v) : 0u;
            if (e.group == 0x0002 && e.element == 0x0010)
                p.syntax = text();
            else if (e.group == 0x0028 && e.element == 0x0002)
                p.samples = us;
            else if (e.group == 0x0028 && e.element == 0x0004)
                p.photometric = text();
            else if (e.group == 0x0028 && e.element == 0x0006)
                p.planar = us;
            else if (e.group == 0x0028 && e.element == 0x0010)
                p.rows = us;
            else if (e.group == 0x0028 && e.element == 0x0011)
                p.columns = us;
            else if (e.group == 0x0028 && e.element == 0x0100)
                p.bits = us;
            else if (e.group == 0x0028 && e.element == 0x0103)
                p.sign = us;
        }
        pos = e.value + e.length;
    }
    return true;
}

// Reads rows [y, y + count) of every plane into `out` (planes one after the other when planar).
class RowSource {
public:
    RowSource(const FileSource& source, const Picture& p)
        : source_(source),
          p_(p),
          bytesPer_(p.bits / 8),
          planes_(p.samples == 3 && p.planar ? 3 : 1),
          rowBytes_(size_t(p.columns) * bytesPer_ * (planes_ == 3 ? 1 : p.samples)) {}

    size_t batchBytes(int count) const { return rowBytes_ * size_t(count) * size_t(planes_); }

    // The sample `c` of pixel x in row `i` of the batch last read.
    int sample(const std::vector<uint8_t>& batch, int count, int i, unsigned x, unsigned c) const {
        size_t at;
        if (planes_ == 3)
            at = size_t(c) * rowBytes_ * size_t(count) + size_t(i) * rowBytes_ + x * bytesPer_;
        else
            at = size_t(i) * rowBytes_ + (size_t(x) * p_.samples + c) * bytesPer_;
        const uint8_t* s = batch.data() + at;
        if (bytesPer_ == 1) return p_.sign ? int(int8_t(s[0])) + 128 : s[0];
        const unsigned raw = unsigned(s[0] | s[1] << 8);
        return p_.sign ? int(int16_t(raw)) : int(raw);
    }

    void read(int y, int count, std::vector<uint8_t>& batch) const {
        batch.resize(batchBytes(count));
        const uint64_t planeBytes = uint64_t(rowBytes_) * p_.rows;
        for (int plane = 0; plane < planes_; ++plane) {
            const uint64_t at = p_.pixels + uint64_t(plane) * planeBytes + uint64_t(y) * rowBytes_;
            const size_t n = rowBytes_ * size_t(count);
            if (source_.readAt(at, batch.data() + size_t(plane) * n, n) != n)
                throw std::runtime_error("DICOM pixel data too short");
        }
    }

private:
    const FileSource& source_;
    const Picture& p_;
    size_t bytesPer_;
    int planes_;
    size_t rowBytes_;
};

}  // namespace

LoadResult decodeDicom(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    Picture p;
    if (!readHeader(source, p, result.message)) return result;
    if (!p.syntax.empty() && p.syntax != "1.2.840.10008.1.2" && p.syntax != "1.2.840.10008.1.2.1") {
        result.message = "Unsupported DICOM transfer syntax " + p.syntax;
        return result;
    }
    const bool rgb = p.samples == 3 && p.photometric == "RGB";
    const bool mono =
        p.samples == 1 && (p.photometric == "MONOCHROME1" || p.photometric == "MONOCHROME2");
    if (!p.found || p.rows == 0 || p.columns == 0 || (p.bits != 8 && p.bits != 16) ||
        !(rgb || mono)) {
        result.message = "Unsupported or damaged DICOM picture";
        return result;
    }
    if (!pictureSizeAllowed(p.columns, p.rows)) {
        result.message = "Picture too large";
        return result;
    }
    const uint64_t count = uint64_t(p.rows) * p.columns;
    const unsigned bytesPer = p.bits / 8;
    if (p.pixelBytes < count * p.samples * bytesPer) {
        result.message = "DICOM pixel data too short";
        return result;
    }
    // A thumbnail averages blocks of `step` x `step` samples: the largest block that still
    // leaves the fitted size.
    int step = 1;
    if (options.boxWidth > 0 && options.boxHeight > 0) {
        const Size fit = fitInBox(int(p.columns), int(p.rows), options.boxWidth, options.boxHeight);
        step = std::max(1, std::min(int(p.columns) / fit.width, int(p.rows) / fit.height));
    }
    const int outW = int(p.columns) / step, outH = int(p.rows) / step;
    const int batchRows = std::max(step, options.limits.dicomRowBatch / step * step);
    const RowSource rows(source, p);
    MemoryBudget::Reservation held;
    const uint64_t cost = pictureBytes(outW, outH, 3) + rows.batchBytes(batchRows) +
                          pictureBytes(outW, 3, 8);  // the picture, a batch, the row sums
    if (!admitDecode(options, cost, held, result)) return result;
    const auto stop = [&] { return options.cancelled && options.cancelled(); };

    // Monochrome values are stretched over the grey scale: their range first, in a pass of its
    // own (8-bit unsigned samples keep theirs).
    int lo = 0, hi = 255;
    std::vector<uint8_t> batch;
    if (mono && !(p.bits == 8 && !p.sign)) {
        lo = 65535;
        hi = -65536;
        for (int y = 0; y < int(p.rows); y += batchRows) {
            if (stop()) {
                result.message = "Cancelled";
                return result;
            }
            const int n = std::min(batchRows, int(p.rows) - y);
            rows.read(y, n, batch);
            for (int i = 0; i < n; ++i)
                for (unsigned x = 0; x < p.columns; ++x) {
                    const int s = rows.sample(batch, n, i, x, 0);
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                }
        }
    }
    const int range = std::max(1, hi - lo);
    Bitmap picture(outW, outH, 3);
    std::vector<uint64_t> sums(size_t(outW) * 3);
    const uint64_t area = uint64_t(step) * uint64_t(step);
    for (int y = 0; y < outH * step; y += batchRows) {
        if (stop()) {
            result.message = "Cancelled";
            return result;
        }
        const int n = std::min(batchRows, outH * step - y);
        rows.read(y, n, batch);
        for (int i = 0; i < n; ++i) {
            for (int ox = 0; ox < outW; ++ox)
                for (int k = 0; k < step; ++k) {
                    const unsigned x = unsigned(ox * step + k);
                    for (unsigned c = 0; c < (rgb ? 3u : 1u); ++c)
                        // Signed samples are offset to be positive before they are summed.
                        sums[size_t(ox) * 3 + c] +=
                            uint64_t(rows.sample(batch, n, i, x, c) - (mono ? lo : 0) +
                                     (rgb && p.sign && p.bits == 16 ? 32768 : 0));
                }
            if ((y + i + 1) % step != 0) continue;
            uint8_t* out = picture.row((y + i) / step);
            for (int ox = 0; ox < outW; ++ox, out += 3) {
                if (rgb) {
                    for (int c = 0; c < 3; ++c) {
                        const int64_t s = int64_t(sums[size_t(ox) * 3 + size_t(c)] / area) -
                                          (p.sign && p.bits == 16 ? 32768 : 0);
                        out[c] = uint8_t(p.bits == 8 ? std::clamp<int64_t>(s, 0, 255)
                                                     : std::clamp<int64_t>(s >> 8, 0, 255));
                    }
                } else {
                    int g = int(int64_t(sums[size_t(ox) * 3] / area) * 255 / range);
                    if (p.photometric == "MONOCHROME1") g = 255 - g;
                    std::memset(out, std::clamp(g, 0, 255), 3);
                }
            }
            std::fill(sums.begin(), sums.end(), 0);
        }
    }
    picture.dpiX = picture.dpiY = kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "DICOM";
    result.fullWidth = int(p.columns);
    result.fullHeight = int(p.rows);
    return result;
}

}  // namespace imaging::detail
