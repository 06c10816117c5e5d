#include "platform/effects/Frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::effects {

// The size comes from `to`; only the strides of `from` and `out` are kept, so all three images
// must match it.
Frame::Frame(const QImage& from, const QImage& to, QImage& out, QRgb background)
    : width_(to.width()),
      height_(to.height()),
      from_(from.constBits()),
      to_(to.constBits()),
      out_(out.bits()),
      fromStride_(from.bytesPerLine()),
      toStride_(to.bytesPerLine()),
      outStride_(out.bytesPerLine()),
      background_(background) {}

// Example: 0.5 gives 128; values outside 0..1 are clamped first.
int weight256(double t) { return int(std::lround(std::clamp(t, 0.0, 1.0) * 256.0)); }

int scaled(int length, double p) { return int(std::lround(length * p)); }

void copySpan(const Frame& f, Source s, int y, int x0, int x1) {
    // Clipped to the row, so an empty or off-frame span copies nothing.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, f.width());
    if (x0 >= x1 || y < 0 || y >= f.height()) return;
    std::memcpy(f.outRow(y) + x0, f.row(s, y) + x0, std::size_t(x1 - x0) * sizeof(Pixel));
}

void copyRows(const Frame& f, Source s, int y0, int y1) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, f.height());
    for (int y = y0; y < y1; ++y) {
        std::memcpy(f.outRow(y), f.row(s, y), std::size_t(f.width()) * sizeof(Pixel));
    }
}

namespace {

// Source coordinate of destination pixel i of n when m source pixels are stretched over n.
inline int sourceIndex(int i, int n, int m) {
    // Samples at pixel centres with 64-bit products; stretching m = 2 over n = 4 gives 0, 0, 1, 1.
    return int((std::int64_t(2 * i + 1) * m) / (std::int64_t(2) * n));
}

}  // namespace

void drawScaled(const Frame& f, Source s, const QRect& src, const QRect& dst,
                Qt::Orientations mirror) {
    const QRect source = src.intersected(f.rect());
    if (source != src || dst.isEmpty()) return;  // callers keep src inside the picture
    const QRect clip = dst.intersected(f.rect());
    if (clip.isEmpty()) return;

    const int sw = src.width();
    const int sh = src.height();
    std::vector<int> columns;
    const bool mirrorX = mirror.testFlag(Qt::Horizontal);
    const bool mirrorY = mirror.testFlag(Qt::Vertical);
    // With equal width and no horizontal mirror each row is one memcpy; otherwise a column map is
    // built once and used for every row.
    const bool plain = sw == dst.width() && !mirrorX;
    if (!plain) {
        columns.resize(std::size_t(clip.width()));
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const int i = sourceIndex(x - dst.left(), dst.width(), sw);
            columns[std::size_t(x - clip.left())] = mirrorX ? src.right() - i : src.left() + i;
        }
    }
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int i = sourceIndex(y - dst.top(), dst.height(), sh);
        const int sy = mirrorY ? src.bottom() - i : src.top() + i;
        const Pixel* in = f.row(s, sy);
        Pixel* out = f.outRow(y) + clip.left();
        if (plain) {
            // Offset by how far the clip starts inside dst, so a dst hanging off the left edge
            // skips its hidden pixels.
            std::memcpy(out, in + src.left() + (clip.left() - dst.left()),
                        std::size_t(clip.width()) * sizeof(Pixel));
        } else {
            const int* map = columns.data();
            for (int i = 0, n = clip.width(); i < n; ++i) out[i] = in[map[i]];
        }
    }
}

void drawShifted(const Frame& f, Source s, int dx, int dy) {
    // Equal sizes take the plain copy path; pixels moved off the frame are dropped, and the
    // uncovered part of `out` is not written.
    drawScaled(f, s, f.rect(), f.rect().translated(dx, dy));
}

void mixPictures(const Frame& f, int t) {
    // Clamping keeps 256 - weight inside mix from wrapping.
    const auto weight = std::uint32_t(std::clamp(t, 0, 256));
    for (int y = 0; y < f.height(); ++y) {
        const Pixel* __restrict a = f.fromRow(y);
        const Pixel* __restrict b = f.toRow(y);
        Pixel* __restrict out = f.outRow(y);
        for (int x = 0, w = f.width(); x < w; ++x) out[x] = mix(a[x], b[x], weight);
    }
}

void mixWithBackground(const Frame& f, Source s, int t) {
    const auto weight = std::uint32_t(std::clamp(t, 0, 256));
    const Pixel colour = f.background();
    for (int y = 0; y < f.height(); ++y) {
        const Pixel* __restrict a = f.row(s, y);
        Pixel* __restrict out = f.outRow(y);
        for (int x = 0, w = f.width(); x < w; ++x) out[x] = mix(a[x], colour, weight);
    }
}

void shade(const Frame& f, const QRect& r, int keep) {
    const QRect clip = r.intersected(f.rect());
    const auto k = std::uint32_t(std::clamp(keep, 0, 256));
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        Pixel* out = f.outRow(y);
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const Pixel p = out[x];
            // Mixing with black at weight 256 - k scales the colour channels by k/256 (keep 128
            // halves them); the alpha byte is kept as it was.
            out[x] = (mix(p, 0, 256 - k) & 0x00ffffffu) | (p & 0xff000000u);
        }
    }
}

}  // namespace platform::effects
