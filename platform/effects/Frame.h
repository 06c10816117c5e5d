#pragma once

// Internal to the transition effects: access to the two pictures and the frame being drawn, and
// the row-wise drawing steps every effect is built from.

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>

namespace platform::effects {

using Pixel = std::uint32_t;

// The picture a drawing step takes its pixels from.
enum class Source { From, To };

class Frame {
public:
    // All three images have one size and one 32-bit format; `out` is detached and writable.
    Frame(const QImage& from, const QImage& to, QImage& out, QRgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    QRect rect() const { return {0, 0, width_, height_}; }
    QRgb background() const { return background_; }

    const Pixel* row(Source s, int y) const {
        return s == Source::From ? reinterpret_cast<const Pixel*>(from_ + y * fromStride_)
                                 : reinterpret_cast<const Pixel*>(to_ + y * toStride_);
    }
    const Pixel* fromRow(int y) const { return row(Source::From, y); }
    const Pixel* toRow(int y) const { return row(Source::To, y); }
    Pixel* outRow(int y) const { return reinterpret_cast<Pixel*>(out_ + y * outStride_); }

private:
    int width_;
    int height_;
    const uchar* from_;
    const uchar* to_;
    uchar* out_;
    qsizetype fromStride_;
    qsizetype toStride_;
    qsizetype outStride_;
    QRgb background_;
};

// Linear mix of two pixels; t = 0 gives a, t = 256 gives b exactly.
inline Pixel mix(Pixel a, Pixel b, std::uint32_t t) {
    const std::uint32_t s = 256 - t;
    const std::uint32_t rb = (((a & 0xff00ffu) * s + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
    const std::uint32_t ag =
        (((a >> 8) & 0xff00ffu) * s + ((b >> 8) & 0xff00ffu) * t) & 0xff00ff00u;
    return rb | ag;
}

// Progress 0..1 as a mixing weight 0..256.
int weight256(double t);

// Pixel count `length * p`, rounded.
int scaled(int length, double p);

// Copies pixels [x0, x1) of row y from the picture into the frame, clipped to the row.
void copySpan(const Frame& f, Source s, int y, int x0, int x1);
// Copies rows [y0, y1) whole, clipped to the frame.
void copyRows(const Frame& f, Source s, int y0, int y1);
inline void copyAll(const Frame& f, Source s) { copyRows(f, s, 0, f.height()); }

// Draws the part `src` of the picture stretched (nearest neighbour) onto `dst` of the frame,
// clipped to the frame; mirrored along the given orientations. Equal sizes are plain row copies.
void drawScaled(const Frame& f, Source s, const QRect& src, const QRect& dst,
                Qt::Orientations mirror = {});
// The whole picture moved by (dx, dy).
void drawShifted(const Frame& f, Source s, int dx, int dy);

// Whole frame: from and to mixed with weight t (0..256) of `to`.
void mixPictures(const Frame& f, int t);
// Whole frame: the picture mixed with the background colour at weight t (0..256) of the colour.
void mixWithBackground(const Frame& f, Source s, int t);
// Darkens the frame's own pixels inside r to keep/256 of their value.
void shade(const Frame& f, const QRect& r, int keep);

}  // namespace platform::effects
