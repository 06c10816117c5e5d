/*
 * Builds the transitions that move, stretch or zoom the old (From) and new (To) pictures instead
 * of masking them. Each function takes the frame and progress p, turns the frame size and p into
 * offsets or rectangles with the side and place helpers, and then draws through copyAll,
 * drawShifted and drawScaled. Most lay one picture over the whole frame first and draw the other
 * on top, so the order of the draw calls decides which picture is seen where they overlap. No
 * state is kept between calls, and every frame follows from p alone.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/effects/Effects.h"

namespace platform::effects {

namespace {

bool isHorizontal(Side s) { return s == Side::Left || s == Side::Right; }

// The distance a move towards the side covers: the width for Left or Right, the height for Top or
// Bottom.
int lengthAlong(const Frame& f, Side s) { return isHorizontal(s) ? f.width() : f.height(); }

// Bottom breaks out of the switch to the return Side::Top below, so every path returns a side.
Side opposite(Side s) {
    switch (s) {
        case Side::Left:
            return Side::Right;
        case Side::Right:
            return Side::Left;
        case Side::Top:
            return Side::Bottom;
        case Side::Bottom:
            break;
    }
    return Side::Top;
}

// An offset of d pixels towards the side.
QPoint towards(Side s, int d) {
    // Screen y grows downwards, so Left and Top get negative offsets: towards(Top, 30) is (0,
    // -30).
    switch (s) {
        case Side::Left:
            return {-d, 0};
        case Side::Right:
            return {d, 0};
        case Side::Top:
            return {0, -d};
        case Side::Bottom:
            break;
    }
    return {0, d};
}

// The part of the frame within `depth` pixels of the side.
QRect bandAt(const Frame& f, Side s, int depth) {
    // Right and Bottom bands are anchored at the far edge: width 800 and depth 200 on Right span x
    // 600 to 800, and depth 0 gives an empty rectangle.
    const int w = f.width();
    const int h = f.height();
    switch (s) {
        case Side::Left:
            return {0, 0, depth, h};
        case Side::Right:
            return {w - depth, 0, depth, h};
        case Side::Top:
            return {0, 0, w, depth};
        case Side::Bottom:
            break;
    }
    return {0, h - depth, w, depth};
}

// A rectangle of the size, put in a corner or the middle of the frame.
QRect placed(const Frame& f, QSize size, Place place) {
    // right and bottom line the rectangle up with the far edges, and Centre halves them: an
    // 800×600 frame and a 200×100 size put the centre box at (300, 250), with integer division
    // leaving an odd spare pixel to the right or below.
    const int right = f.width() - size.width();
    const int bottom = f.height() - size.height();
    switch (place) {
        case Place::TopLeft:
            return {QPoint(0, 0), size};
        case Place::TopRight:
            return {QPoint(right, 0), size};
        case Place::BottomLeft:
            return {QPoint(0, bottom), size};
        case Place::BottomRight:
            return {QPoint(right, bottom), size};
        case Place::Centre:
            break;
    }
    return {QPoint(right / 2, bottom / 2), size};
}

// Along x (columns) or y: the part [start, start + length) of the frame, full across.
QRect stripe(const Frame& f, bool alongX, int start, int length) {
    return alongX ? QRect(start, 0, length, f.height()) : QRect(0, start, f.width(), length);
}

QSize scaledSize(const Frame& f, double p) { return {scaled(f.width(), p), scaled(f.height(), p)}; }

}  // namespace

// The new picture fills the frame first, and the old one, drawn after it, slides towards the side
// and uncovers it.
void moveOut(const Frame& f, double p, Side towardsSide) {
    copyAll(f, Source::To);
    const QPoint d = towards(towardsSide, scaled(lengthAlong(f, towardsSide), p));
    drawShifted(f, Source::From, d.x(), d.y());
}

void moveWithParallax(const Frame& f, double p, Side towardsSide) {
    // The new picture covers every pixel the old one, at half its speed, leaves.
    const int n = lengthAlong(f, towardsSide);
    // For Right with n = 800, if scaled gives 200 for p/2 and 400 for p, the old picture covers x
    // 200 to 1000 and the new one -400 to 400; the new one is drawn second, so it shows in x 200
    // to 400.
    const QPoint old = towards(towardsSide, scaled(n, p / 2));
    const QPoint incoming = towards(towardsSide, scaled(n, p) - n);
    drawShifted(f, Source::From, old.x(), old.y());
    drawShifted(f, Source::To, incoming.x(), incoming.y());
}

// The new picture starts n - s beyond the `from` side and slides over the old one until the offset
// reaches 0; for Left that offset is a negative x.
void slideIn(const Frame& f, double p, Side from) {
    copyAll(f, Source::From);
    const int n = lengthAlong(f, from);
    const QPoint d = towards(from, n - scaled(n, p));
    drawShifted(f, Source::To, d.x(), d.y());
}

// Both pictures move by the same s and the new one sits exactly n behind, so they meet edge to
// edge: n = 800 and s = 200 towards Right put the old at x 200 to 1000 and the new at -600 to 200.
void push(const Frame& f, double p, Side towardsSide) {
    const int n = lengthAlong(f, towardsSide);
    const int s = scaled(n, p);
    const QPoint old = towards(towardsSide, s);
    const QPoint incoming = towards(towardsSide, s - n);
    drawShifted(f, Source::From, old.x(), old.y());
    drawShifted(f, Source::To, incoming.x(), incoming.y());
}

// The old picture is not shifted but squeezed into the band of depth n - s at the far side, which
// the new picture, placed as in push, borders: n = 800 and s = 200 towards Right give the new
// picture x 0 to 200 and the old band 200 to 800.
void pushAndSqueeze(const Frame& f, double p, Side towardsSide) {
    const int n = lengthAlong(f, towardsSide);
    const int s = scaled(n, p);
    const QPoint incoming = towards(towardsSide, s - n);
    drawScaled(f, Source::From, f.rect(), bandAt(f, towardsSide, n - s));
    drawShifted(f, Source::To, incoming.x(), incoming.y());
}

void expandFrom(const Frame& f, double p, Side from) {
    copyAll(f, Source::From);
    drawScaled(f, Source::To, f.rect(), bandAt(f, from, scaled(lengthAlong(f, from), p)));
}

void expandFromCorner(const Frame& f, double p, Place corner) {
    copyAll(f, Source::From);
    drawScaled(f, Source::To, f.rect(), placed(f, scaledSize(f, p), corner));
}

// The two bands tile the axis, s plus n - s making n.
void expandInFrom(const Frame& f, double p, Side from) {
    const int n = lengthAlong(f, from);
    const int s = scaled(n, p);
    drawScaled(f, Source::To, f.rect(), bandAt(f, from, s));
    drawScaled(f, Source::From, f.rect(), bandAt(f, opposite(from), n - s));
}

void expandInToCentreLine(const Frame& f, double p, bool columns, bool squeezeOld) {
    const int n = columns ? f.width() : f.height();
    // For odd n the second half gets the extra pixel: n = 801 splits into 400 and 401.
    const int first = n / 2;
    const int second = n - first;
    const int a = scaled(first, p);
    const int b = scaled(second, p);
    if (squeezeOld) {
        // The old picture is squeezed into the middle stripe [a, n - b) left between the two
        // growing halves.
        drawScaled(f, Source::From, f.rect(), stripe(f, columns, a, n - a - b));
    } else {
        copyAll(f, Source::From);
    }
    // Drawn after the old picture: the new picture's first half [0, first) goes with the stripe
    // [0, a), its second half with [n - b, n).
    drawScaled(f, Source::To, stripe(f, columns, 0, first), stripe(f, columns, 0, a));
    drawScaled(f, Source::To, stripe(f, columns, first, second), stripe(f, columns, n - b, b));
}

void expandOutFromCentreLine(const Frame& f, double p, bool columns) {
    copyAll(f, Source::From);
    const int n = columns ? f.width() : f.height();
    const int s = scaled(n, p);
    drawScaled(f, Source::To, f.rect(), stripe(f, columns, (n - s) / 2, s));
}

void shrinkTo(const Frame& f, double p, Place place) {
    copyAll(f, Source::To);
    const QSize size(f.width() - scaled(f.width(), p), f.height() - scaled(f.height(), p));
    drawScaled(f, Source::From, f.rect(), placed(f, size, place));
}

void centreZoom(const Frame& f, double p, bool zoomOld) {
    if (zoomOld) {
        // The old picture is enlarged about its centre up to twice its size.
        const QSize crop(std::max(1, int(std::lround(f.width() / (1 + p)))),
                         std::max(1, int(std::lround(f.height() / (1 + p)))));
        // crop is the frame divided by 1 + p, at least one pixel: 800 wide gives 533 at p = 0.5
        // and 400 at p = 1.
        drawScaled(f, Source::From, placed(f, crop, Place::Centre), f.rect());
    } else {
        copyAll(f, Source::From);
    }
    drawScaled(f, Source::To, f.rect(), placed(f, scaledSize(f, p), Place::Centre));
}

namespace {

// The four quarters of the frame, with the corner each belongs to.
struct Quarter {
    QRect rect;
    Place corner;
};

// For odd sizes the right and bottom quarters take the spare pixel, 801 splitting into 400 and
// 401, so the four rectangles tile the frame.
std::array<Quarter, 4> quarters(const Frame& f) {
    const int w0 = f.width() / 2;
    const int h0 = f.height() / 2;
    const int w1 = f.width() - w0;
    const int h1 = f.height() - h0;
    return {{{QRect(0, 0, w0, h0), Place::TopLeft},
             {QRect(w0, 0, w1, h0), Place::TopRight},
             {QRect(0, h0, w0, h1), Place::BottomLeft},
             {QRect(w0, h0, w1, h1), Place::BottomRight}}};
}

}  // namespace

void quartersExpand(const Frame& f, double p) {
    copyAll(f, Source::From);
    for (const Quarter& q : quarters(f)) {
        const QSize size(scaled(q.rect.width(), p), scaled(q.rect.height(), p));
        // placed uses the corner of the whole frame; while the size is no larger than its quarter,
        // the rectangle stays inside that quarter.
        drawScaled(f, Source::To, q.rect, placed(f, size, q.corner));
    }
}

void quartersSlide(const Frame& f, double p) {
    copyAll(f, Source::From);
    for (const Quarter& q : quarters(f)) {
        // dx and dy are what is left of the way; each quarter is shifted by them outwards towards
        // its own corner, so a 400-wide top left quarter with 100 scaled moves 300 to the left.
        const int dx = q.rect.width() - scaled(q.rect.width(), p);
        const int dy = q.rect.height() - scaled(q.rect.height(), p);
        const bool left = q.corner == Place::TopLeft || q.corner == Place::BottomLeft;
        const bool top = q.corner == Place::TopLeft || q.corner == Place::TopRight;
        drawScaled(f, Source::To, q.rect, q.rect.translated(left ? -dx : dx, top ? -dy : dy));
    }
}

void buildUp(const Frame& f, double p, Side from) {
    // Eight strips of the new picture fly in from the far side, each starting while the one
    // before is still on its way, and pile up against the starting side.
    constexpr int kStrips = 8;
    copyAll(f, Source::From);
    const int n = lengthAlong(f, from);
    // pos runs from 0 to 9 and each strip takes 2 of it, so strip i moves from p = i/9 to p = (i +
    // 2)/9 and the last, i = 7, lands at p = 1.
    const double pos = p * (kStrips + 1);
    for (int i = 0; i < kStrips; ++i) {
        const double t = std::clamp((pos - i) / 2, 0.0, 1.0);
        // Integer division spreads the remainder: n = 100 gives strips [0, 12), [12, 25) and so
        // on, and a == b only when n < 8.
        const int a = i * n / kStrips;
        const int b = (i + 1) * n / kStrips;
        if (t <= 0 || a == b) continue;
        // The strip [a, b) counted from the starting side, in frame coordinates.
        const QRect home = bandAt(f, from, b).intersected(bandAt(f, opposite(from), n - a));
        // At t = 0 the strip is pushed n - a towards the far side, so its near edge sits on the
        // far edge of the frame; at t = 1 it is home.
        const QPoint d = towards(opposite(from), int(std::lround((1 - t) * (n - a))));
        drawScaled(f, Source::To, home, home.translated(d));
    }
}

void unroll(const Frame& f, double p, Side from) {
    // The new picture unrolls like a carpet: behind the roll it lies flat, the roll itself
    // shows its back, mirrored and darker.
    copyAll(f, Source::From);
    const int n = lengthAlong(f, from);
    // The roll is a tenth of the length, at least one pixel, and edge runs from -roll at p = 0 to
    // n at p = 1: n = 800 and p = 0.5 give roll 80, edge 360, flat [0, 360) and rolled [360, 440)
    // from the side.
    const int roll = std::max(1, n / 10);
    const int edge = int(std::lround(p * (n + roll))) - roll;
    const QRect flat = bandAt(f, from, std::clamp(edge, 0, n));
    drawScaled(f, Source::To, flat, flat);
    const QRect rolled = bandAt(f, from, std::clamp(edge + roll, 0, n))
                             .intersected(bandAt(f, opposite(from), std::clamp(n - edge, 0, n)));
    // At p = 0 and at p = 1 the rolled band is empty, so the mirrored draw and the shading are
    // skipped.
    if (rolled.isEmpty()) return;
    // The explicit Qt::Orientations gives both branches of the conditional one type.
    drawScaled(f, Source::To, rolled, rolled,
               isHorizontal(from) ? Qt::Orientations(Qt::Horizontal) : Qt::Vertical);
    shade(f, rolled, 190);
}

}  // namespace platform::effects
