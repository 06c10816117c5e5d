/*
 * Resizes bitmaps with a separable Catmull-Rom or Lanczos-3 filter in 14-bit fixed point.
 * makeKernel turns one axis's filter into per-output windows of equal length, each a first source
 * index plus weights summing to exactly 1 << 14. verticalRow applies the row kernel across every
 * byte of a row, horizontal applies the column kernel pixel by pixel, and resizeRowsThenColumns
 * chains both per output row through one scratch line. When the height grows, resample runs the
 * column pass first, at the source height. SSE2 and scalar loops share the same kernels; a
 * process-wide atomic flag selects the scalar ones.
 */
#include "imaging/core/Resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

namespace {

// Each row pass and each column row checks it anew, so a change takes effect from the next row.
std::atomic<bool> scalarForced{false};

// The vector loops, unless the scalar ones are forced.
inline bool useVector() { return !scalarForced.load(std::memory_order_relaxed); }

// Weights are stored as int16, so each normalised weight times 16384 must stay below 32768; sums
// are kept in 32 bits.
constexpr int kBits = 14;  // fixed-point weights: 1.0 == 1 << kBits
constexpr int kOne = 1 << kBits;

// With a = -0.5: 1 at 0, 0 at every other integer, 0 from distance 2 on; e.g. x = 0.5 gives
// 0.5625.
double bicubic(double x) {
    constexpr double a = -0.5;  // Catmull-Rom
    x = std::fabs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

double sinc(double x) {
    if (x == 0) return 1;
    x *= M_PI;
    return std::sin(x) / x;
}

// Zero from |x| >= 3, the radius makeKernel uses for every filter but Bicubic.
double lanczos3(double x) { return (x > -3 && x < 3) ? sinc(x) * sinc(x / 3) : 0; }

// Per output position: the first source index and `taps` fixed-point weights (zero-padded).
struct Kernel {
    // The longest window over all outputs; shorter windows are zero-padded, so every output reads
    // exactly taps source samples.
    int taps = 0;
    // Source index for each output's first weight; after makeKernel, first + taps never exceeds
    // inSize.
    std::vector<int> first;
    std::vector<int16_t> weights;  // out * taps
};

Kernel makeKernel(int inSize, int outSize, Filter filter) {
    const double radius = filter == Filter::Bicubic ? 2.0 : 3.0;
    const double scale = double(inSize) / outSize;
    // When shrinking, scale > 1 widens the filter by that factor so that every source sample
    // contributes; when enlarging, the filter keeps its own radius. E.g. 100 -> 50 with Bicubic:
    // scale 2, support 4, output 10 centred at 21 spans source 17..24, so taps = 8.
    const double filterScale = std::max(scale, 1.0);
    const double support = radius * filterScale;
    auto window = [&](int i, int& lo, int& hi) {
        // Output centre in source coordinates, with pixel centres at half-integers; the window is
        // rounded to whole samples and clipped to [0, inSize).
        const double center = (i + 0.5) * scale;
        lo = std::max(int(center - support + 0.5), 0);
        hi = std::min(int(center + support + 0.5), inSize);
    };
    Kernel k;
    // First pass only finds the common tap count, so the weights array can be sized before it is
    // filled.
    for (int i = 0, lo, hi; i < outSize; ++i) {
        window(i, lo, hi);
        k.taps = std::max(k.taps, hi - lo);
    }
    k.first.resize(size_t(outSize));
    k.weights.assign(size_t(outSize) * k.taps, 0);
    std::vector<double> w(size_t(k.taps));
    for (int i = 0, lo, hi; i < outSize; ++i) {
        window(i, lo, hi);
        const double center = (i + 0.5) * scale;
        const int n = hi - lo;
        double sum = 0;
        for (int t = 0; t < n; ++t) {
            // Distance from source sample lo + t's centre to the output centre, in filter units.
            const double x = (lo + t - center + 0.5) / filterScale;
            w[size_t(t)] = filter == Filter::Bicubic ? bicubic(x) : lanczos3(x);
            sum += w[size_t(t)];
        }
        int16_t* out = &k.weights[size_t(i) * k.taps];
        // Rounding each weight can leave the total off 1 << 14; the largest weight absorbs the
        // difference below, so a flat area of value c comes out exactly c.
        int total = 0, largest = 0;
        for (int t = 0; t < n; ++t) {
            // A window whose weights cancel to zero puts all its weight on its first sample
            // instead of dividing by zero.
            const double v = sum != 0 ? w[size_t(t)] / sum : (t == 0 ? 1.0 : 0.0);
            out[t] = int16_t(std::lround(v * kOne));
            total += out[t];
            if (out[t] > out[largest]) largest = t;
        }
        out[largest] = int16_t(out[largest] + (kOne - total));  // weights sum to exactly 1
        k.first[size_t(i)] = lo;
    }
    // Keep every tap inside the source: shift windows that would run past the end.
    for (int i = 0; i < outSize; ++i) {
        int& lo = k.first[size_t(i)];
        // Only windows clipped at the end need this: trailing zero taps still index the source.
        // E.g. 100 -> 50 Bicubic, taps 8: output 49 has lo 95 and five weights, which move three
        // slots right as lo becomes 92.
        if (lo + k.taps > inSize) {
            const int shift = std::min(lo + k.taps - inSize, lo);
            int16_t* out = &k.weights[size_t(i) * k.taps];
            std::memmove(out + shift, out, sizeof(int16_t) * size_t(k.taps - shift));
            std::fill(out, out + shift, int16_t(0));
            lo -= shift;
        }
    }
    return k;
}

// Accumulators start at half a unit, so this shift rounds to nearest; negative lobes and overshoot
// clamp to 0..255.
inline uint8_t clampPixel(int v) {
    v >>= kBits;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One output row of the row pass: sum over taps of weight * source row (first + t), along
// contiguous bytes so the loop vectorises.
void verticalRow(const uint8_t* src, size_t stride, const Kernel& k, int y, uint8_t* out,
                 int32_t* acc) {
    const int16_t* w = &k.weights[size_t(y) * k.taps];
    const uint8_t* base = src + size_t(k.first[size_t(y)]) * stride;
    // x0 ends at the first byte the vector loop did not cover; the scalar loop finishes from
    // there.
    size_t x0 = 0;
#if defined(__SSE2__)
    // 16 bytes at a time; taps in pairs, so that one multiply-add covers two source rows.
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - 1));
    // With the vector loops off the bound is 0, so the scalar loop handles the whole row.
    const size_t vectorEnd = useVector() ? stride : 0;
    for (; x0 + 16 <= vectorEnd; x0 += 16) {
        __m128i a0 = round, a1 = round, a2 = round, a3 = round;
        for (int t = 0; t < k.taps; t += 2) {
            const bool pair = t + 1 < k.taps;
            const int32_t w1 = pair ? w[t + 1] : 0;
            // Each 32-bit lane holds w[t] low and w[t + 1] high; an odd last tap pairs with weight
            // 0 and a zero row, adding nothing.
            const __m128i wp =
                _mm_set1_epi32(int32_t(uint16_t(w[t])) | int32_t(uint32_t(uint16_t(w1)) << 16));
            const __m128i p =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + size_t(t) * stride + x0));
            const __m128i q = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                         base + size_t(t + 1) * stride + x0))
                                   : zero;
            // Interleaving the bytes of rows t and t + 1, then widening to 16 bits, lets one madd
            // give row t * w[t] + row t+1 * w[t+1] per 32-bit lane; four accumulators cover the 16
            // bytes.
            const __m128i lo = _mm_unpacklo_epi8(p, q), hi = _mm_unpackhi_epi8(p, q);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
        }
        // Shift out the fraction, then saturate to int16 and to 0..255, the same clamp as
        // clampPixel.
        const __m128i l = _mm_packs_epi32(_mm_srai_epi32(a0, kBits), _mm_srai_epi32(a1, kBits));
        const __m128i h = _mm_packs_epi32(_mm_srai_epi32(a2, kBits), _mm_srai_epi32(a3, kBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x0), _mm_packus_epi16(l, h));
    }
#endif
    // Sums one int32 per byte, tap by tap, so each source row is read along its bytes; zero
    // padding taps are skipped.
    for (size_t x = x0; x < stride; ++x) acc[x] = 1 << (kBits - 1);
    for (int t = 0; t < k.taps; ++t) {
        const int32_t wt = w[t];
        if (wt == 0) continue;
        const uint8_t* row = base + size_t(t) * stride;
        for (size_t x = x0; x < stride; ++x) acc[x] += wt * int32_t(row[x]);
    }
    for (size_t x = x0; x < stride; ++x) out[x] = clampPixel(acc[x]);
}

// Taps > 0 fixes the inner loop length at compile time; horizontalRowAny instantiates it only with
// Taps equal to k.taps.
template <int C, int Taps>
void horizontalRow(const uint8_t* src, const Kernel& k, uint8_t* out, int outWidth) {
    const int taps = Taps > 0 ? Taps : k.taps;
    for (int x = 0; x < outWidth; ++x) {
        const int16_t* w = &k.weights[size_t(x) * taps];
        // first is a pixel index, scaled by C to a byte offset.
        const uint8_t* s = src + size_t(k.first[size_t(x)]) * C;
        int32_t acc[C];
        for (int c = 0; c < C; ++c) acc[c] = 1 << (kBits - 1);
        for (int t = 0; t < taps; ++t) {
            const int32_t wt = w[t];
            for (int c = 0; c < C; ++c) acc[c] += wt * int32_t(s[t * C + c]);
        }
        for (int c = 0; c < C; ++c) out[x * C + c] = clampPixel(acc[c]);
    }
}

#if defined(__SSE2__)
// One pixel per step, its channels in the lanes of one register; reads one byte past a 3-byte
// pixel, so the source row needs 4 bytes of padding.
template <int C>
void horizontalRowSse2(const uint8_t* src, const Kernel& k, uint8_t* out, int outWidth) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - 1));
    for (int x = 0; x < outWidth; ++x) {
        const int16_t* w = &k.weights[size_t(x) * k.taps];
        const uint8_t* s = src + size_t(k.first[size_t(x)]) * C;
        __m128i acc = round;
        for (int t = 0; t < k.taps; t += 2) {
            const bool pair = t + 1 < k.taps;
            const int32_t w1 = pair ? w[t + 1] : 0;
            const __m128i wp =
                _mm_set1_epi32(int32_t(uint16_t(w[t])) | int32_t(uint32_t(uint16_t(w1)) << 16));
            int32_t pa, pb = 0;
            // Four bytes are loaded even for a 3-byte pixel; the extra lane is computed but never
            // stored, since only C bytes are copied out.
            std::memcpy(&pa, s + t * C, 4);
            if (pair) std::memcpy(&pb, s + (t + 1) * C, 4);
            const __m128i ab = _mm_unpacklo_epi8(_mm_cvtsi32_si128(pa), _mm_cvtsi32_si128(pb));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), wp));
        }
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(acc, kBits), zero);
        const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
        std::memcpy(out + size_t(x) * C, &pixel, C);
    }
}
#endif

template <int C>
void horizontalRowAny(const uint8_t* s, const Kernel& k, uint8_t* d, int outWidth) {
#if defined(__SSE2__)
    // One-channel rows always take the scalar loops.
    if constexpr (C == 3 || C == 4) {
        if (useVector()) {
            horizontalRowSse2<C>(s, k, d, outWidth);
            return;
        }
    }
#endif
    switch (k.taps) {  // the common lengths unrolled
        case 2:
            horizontalRow<C, 2>(s, k, d, outWidth);
            break;
        case 3:
            horizontalRow<C, 3>(s, k, d, outWidth);
            break;
        case 4:
            horizontalRow<C, 4>(s, k, d, outWidth);
            break;
        case 5:
            horizontalRow<C, 5>(s, k, d, outWidth);
            break;
        case 6:
            horizontalRow<C, 6>(s, k, d, outWidth);
            break;
        case 7:
            horizontalRow<C, 7>(s, k, d, outWidth);
            break;
        case 8:
            horizontalRow<C, 8>(s, k, d, outWidth);
            break;
        // Longer windows, from strong shrinking, use the tap count read at run time.
        default:
            horizontalRow<C, 0>(s, k, d, outWidth);
            break;
    }
}

// One row of the column pass; `channels` other than 3 and 4 filter every byte on its own.
void horizontal(const uint8_t* src, int channels, const Kernel& k, uint8_t* dst, int outWidth) {
    if (channels == 4)
        horizontalRowAny<4>(src, k, dst, outWidth);
    else if (channels == 3)
        horizontalRowAny<3>(src, k, dst, outWidth);
    else
        horizontalRowAny<1>(src, k, dst, outWidth);
}

// Both passes, row by row: each output row is first combined from its source rows, then
// filtered along the row. Nothing bigger than one source row is held between the passes.
// With newWidth == width the column pass is skipped, with newHeight == height the row pass.
Bitmap resizeRowsThenColumns(const Bitmap& in, int newWidth, int newHeight, Filter filter) {
    Bitmap out(newWidth, newHeight, in.channels);
    // A side whose length is unchanged gets no kernel and no pass, and its scratch buffer stays
    // empty.
    const bool rows = newHeight != in.height, columns = newWidth != in.width;
    const Kernel kv = rows ? makeKernel(in.height, newHeight, filter) : Kernel{};
    const Kernel kh = columns ? makeKernel(in.width, newWidth, filter) : Kernel{};
    std::vector<int32_t> acc(rows ? in.stride() : 0);
    std::vector<uint8_t> line(columns ? in.stride() + 16 : 0);  // padded for the vector loads
    for (int y = 0; y < newHeight; ++y) {
        // Without a column pass the row pass writes straight into the output row.
        if (!columns) {
            verticalRow(in.pixels.data(), in.stride(), kv, y, out.row(y), acc.data());
            continue;
        }
        if (rows)
            verticalRow(in.pixels.data(), in.stride(), kv, y, line.data(), acc.data());
        else
            std::memcpy(line.data(), in.row(y), in.stride());
        horizontal(line.data(), in.channels, kh, out.row(y), newWidth);
    }
    return out;
}

}  // namespace

// Written with the default ordering, read with relaxed loads: a switch, not a synchronisation
// point.
void forceScalarResample(bool on) { scalarForced.store(on); }

Size resampleSize(int width, int height, int newWidth, int newHeight) {
    // A present side of 0 or less keeps the present size; other requested values below 1 become 1
    // at the end.
    if (width <= 0 || height <= 0 || (newWidth == -1 && newHeight == -1)) return {width, height};
    // E.g. 400 x 300 with height 150 gives 150 * 400 / 300 = 200; 1000 x 3 at width 10 gives 30 /
    // 1000 = 0, raised to 1. The int64 product keeps large sides from overflowing.
    if (newWidth == -1)
        newWidth = std::max<int>(1, int(int64_t(newHeight) * width / height));
    else if (newHeight == -1)
        newHeight = std::max<int>(1, int(int64_t(newWidth) * height / width));
    return {std::max(newWidth, 1), std::max(newHeight, 1)};
}

Bitmap resample(const Bitmap& source, int newWidth, int newHeight, Filter filter) {
    const Size size = resampleSize(source.width, source.height, newWidth, newHeight);
    // An empty source or an unchanged size returns a copy without building kernels.
    if (source.empty() || (size.width == source.width && size.height == source.height))
        return source;
    Bitmap result;
    // Shrinking or keeping the height: one call runs both passes per output row.
    if (size.height <= source.height) {
        result = resizeRowsThenColumns(source, size.width, size.height, filter);
    } else {
        // Enlarging the rows: filter the fewer source rows along first, then combine them.
        const Bitmap narrow = resizeRowsThenColumns(source, size.width, source.height, filter);
        result = resizeRowsThenColumns(narrow, size.width, size.height, filter);
    }
    // The passes build fresh bitmaps, so the resolution is copied back from the source.
    result.dpiX = source.dpiX;
    result.dpiY = source.dpiY;
    return result;
}

Size fitInBox(int w, int h, int boxW, int boxH) {
    if (w <= boxW && h <= boxH) return {w, h};
    // Cross-multiplied aspect test: when the picture is relatively at least as wide as the box,
    // its width meets the box. E.g. 4000 x 3000 into 160 x 160 gives 160 x 120.
    if (int64_t(w) * boxH >= int64_t(h) * boxW)
        return {boxW, std::max(1, int(std::lround(double(h) * boxW / w)))};
    return {std::max(1, int(std::lround(double(w) * boxH / h))), boxH};
}

}  // namespace imaging
