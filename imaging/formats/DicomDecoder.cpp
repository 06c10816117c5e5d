// Uncompressed DICOM pictures: little-endian transfer syntaxes (explicit or implicit VR), 8 or 16
// bits, monochrome or RGB. The ImageMagick packaged here no longer reads DICOM at all. The file is
// read through: the header element by element, the samples in batches of rows; a reduced decode
// (thumbnail) averages blocks of samples as it reads and never holds the full picture.
#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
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

// Reads rows [y, y + count) of every plane at once (planes one after the other when planar),
// and gives each row as samples, a pixel's samples together.
class RowSource {
public:
    RowSource(const FileSource& source, const Picture& p)
        : source_(source),
          p_(p),
          bytesPer_(p.bits / 8),
          planes_(p.samples == 3 && p.planar ? 3 : 1),
          rowBytes_(size_t(p.columns) * bytesPer_ * (planes_ == 3 ? 1 : p.samples)) {}

    size_t batchBytes(int count) const { return rowBytes_ * size_t(count) * size_t(planes_); }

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

    // Row `i` of a batch of `count` rows as samples (signed ones keep their sign; 8-bit signed
    // ones are offset by 128).
    void samples(const std::vector<uint8_t>& batch, int count, int i, int32_t* out) const {
        if (planes_ == 3) {
            for (int c = 0; c < 3; ++c)
                convert(
                    batch.data() + size_t(c) * rowBytes_ * size_t(count) + size_t(i) * rowBytes_,
                    p_.columns, out + c, 3);
        } else {
            convert(batch.data() + size_t(i) * rowBytes_, size_t(p_.columns) * p_.samples, out, 1);
        }
    }

private:
    void convert(const uint8_t* s, size_t n, int32_t* out, size_t stride) const {
        if (bytesPer_ == 1 && p_.sign)
            for (size_t k = 0; k < n; ++k) out[k * stride] = int32_t(int8_t(s[k])) + 128;
        else if (bytesPer_ == 1)
            for (size_t k = 0; k < n; ++k) out[k * stride] = s[k];
        else if (p_.sign)
            for (size_t k = 0; k < n; ++k)
                out[k * stride] = int16_t(uint16_t(s[2 * k] | s[2 * k + 1] << 8));
        else
            for (size_t k = 0; k < n; ++k) out[k * stride] = s[2 * k] | s[2 * k + 1] << 8;
    }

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
    const size_t perRow = size_t(p.columns) * p.samples;
    const RowSource rows(source, p);
    // The picture, a batch of rows, one row of samples and the block sums.
    const uint64_t cost = pictureBytes(outW, outH, 3) + rows.batchBytes(batchRows) +
                          perRow * sizeof(int32_t) + pictureBytes(outW, 3, 8);
    MemoryBudget::Reservation held;
    if (!admitDecode(options, cost, held, result)) return result;
    const auto stop = [&] { return options.cancelled && options.cancelled(); };
    std::vector<uint8_t> batch;
    std::vector<int32_t> row(perRow);
    // Calls `each(y, samples)` for rows [0, last) in batches; false when cancelled.
    const auto forRows = [&](int last, const auto& each) {
        for (int y = 0; y < last; y += batchRows) {
            if (stop()) return false;
            const int n = std::min(batchRows, last - y);
            rows.read(y, n, batch);
            for (int i = 0; i < n; ++i) {
                rows.samples(batch, n, i, row.data());
                each(y + i);
            }
        }
        return true;
    };

    // Monochrome values are stretched over the grey scale: their range first, in a pass of its
    // own (8-bit unsigned samples keep theirs). Then every value is shifted to start at 0.
    int32_t lo = 0, hi = 255;
    if (mono && !(p.bits == 8 && !p.sign)) {
        lo = INT32_MAX;
        hi = INT32_MIN;
        if (!forRows(int(p.rows), [&](int) {
                const auto [mn, mx] = std::minmax_element(row.begin(), row.end());
                lo = std::min(lo, *mn);
                hi = std::max(hi, *mx);
            })) {
            result.message = "Cancelled";
            return result;
        }
    }
    const int32_t shift = mono ? -lo : p.sign && p.bits == 16 ? 32768 : 0;
    // From a shifted value to its 8 bits.
    std::vector<uint8_t> grey;
    if (mono) {
        grey.resize(size_t(hi - lo) + 1);
        const int64_t range = std::max<int64_t>(1, int64_t(hi) - lo);
        for (size_t v = 0; v < grey.size(); ++v) {
            const int g = int(int64_t(v) * 255 / range);
            grey[v] = uint8_t(p.photometric == "MONOCHROME1" ? 255 - g : g);
        }
    }
    const auto toByte = [&](int64_t v) -> uint8_t {
        if (mono) return grey[size_t(std::clamp<int64_t>(v, 0, int64_t(grey.size()) - 1))];
        if (p.bits == 16) v = (v - shift) >> 8;
        return uint8_t(std::clamp<int64_t>(v, 0, 255));
    };
    Bitmap picture(outW, outH, 3);
    std::vector<uint64_t> sums(size_t(outW) * 3);
    const uint64_t area = uint64_t(step) * uint64_t(step);
    const unsigned n = p.samples;
    const bool done = forRows(outH * step, [&](int y) {
        if (step == 1) {
            uint8_t* out = picture.row(y);
            if (rgb)
                for (size_t k = 0; k < perRow; ++k) out[k] = toByte(int64_t(row[k]) + shift);
            else
                for (size_t x = 0; x < perRow; ++x)
                    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = toByte(int64_t(row[x]) + shift);
            return;
        }
        for (int ox = 0; ox < outW; ++ox) {
            const int32_t* in = row.data() + size_t(ox) * size_t(step) * n;
            uint64_t* sum = sums.data() + size_t(ox) * 3;
            for (int k = 0; k < step; ++k, in += n)
                for (unsigned c = 0; c < n; ++c) sum[c] += uint64_t(int64_t(in[c]) + shift);
        }
        if ((y + 1) % step != 0) return;
        uint8_t* out = picture.row(y / step);
        for (int ox = 0; ox < outW; ++ox, out += 3) {
            const uint64_t* sum = sums.data() + size_t(ox) * 3;
            if (rgb)
                for (int c = 0; c < 3; ++c) out[c] = toByte(int64_t(sum[c] / area));
            else
                out[0] = out[1] = out[2] = toByte(int64_t(sum[0] / area));
        }
        std::fill(sums.begin(), sums.end(), 0);
    });
    if (!done) {
        result.message = "Cancelled";
        return result;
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
