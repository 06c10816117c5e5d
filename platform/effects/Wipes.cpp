#include <algorithm>
#include <cmath>

#include "platform/effects/Effects.h"
#include "platform/effects/Masks.h"
#include "platform/effects/Random.h"

namespace platform::effects {

namespace {

constexpr double kNo = -1e18;       // row threshold: nothing in this row
constexpr double kAll = 1e18;       // row threshold: the whole row
constexpr double kUnit = 256;       // keys of pixel distances carry 8 fractional bits
constexpr double kScale = 1 << 20;  // keys of fractions 0..1

bool isHorizontal(Side s) { return s == Side::Left || s == Side::Right; }

// Distance of pixel i of n from the named side (for Left/Top the index itself).
int fromSide(Side s, int i, int n) { return s == Side::Left || s == Side::Top ? i : n - 1 - i; }

int fromCornerX(Place c, int x, int w) {
    return c == Place::TopLeft || c == Place::BottomLeft ? x : w - 1 - x;
}
int fromCornerY(Place c, int y, int h) {
    return c == Place::TopLeft || c == Place::TopRight ? y : h - 1 - y;
}

// Distance of pixel i's centre from the middle of n, in half pixels (0 .. n - 1).
int fromMiddle(int i, int n) { return std::abs(2 * i + 1 - n); }

// Distance of pixel i's centre from the nearer end of n, in half pixels.
int fromEnds(int i, int n) { return 2 * std::min(i, n - 1 - i); }

}  // namespace

void sideWipe(const Frame& f, double p, Side from, bool soft) {
    const bool horizontal = isHorizontal(from);
    const int n = horizontal ? f.width() : f.height();
    const auto along = [&](int i) { return double(fromSide(from, i, n)); };
    if (!soft) {
        const double edge = p * n;
        const Term t =
            horizontal
                ? makeTerm(
                      f, [&](int x) { return along(x) * kUnit; }, [&](int) { return edge * kUnit; })
                : makeTerm(
                      f, [](int) { return 0.0; }, [&](int y) { return (edge - along(y)) * kUnit; });
        revealTerm(f, t);
        return;
    }
    // A band of a sixth of the frame mixes the two pictures at the edge.
    const double band = std::max(1.0, n / 6.0);
    const double edge = p * (n + band);
    const double unit = 256.0 / band;
    const Term t =
        horizontal
            ? makeTerm(
                  f, [&](int x) { return along(x) * unit; }, [&](int) { return edge * unit; })
            : makeTerm(
                  f, [](int) { return 0.0; }, [&](int y) { return (edge - along(y)) * unit; });
    mixTerm(f, t);
}

void cornerRectangleWipe(const Frame& f, double p, Place corner) {
    const int w = f.width();
    const int h = f.height();
    const Term t = makeTerm(
        f, [&](int x) { return fromCornerX(corner, x, w) * kUnit; },
        [&](int y) { return fromCornerY(corner, y, h) < p * h ? p * w * kUnit : kNo; });
    revealTerm(f, t);
}

void centreRectangleWipe(const Frame& f, double p) {
    const int w = f.width();
    const int h = f.height();
    const Term t = makeTerm(
        f, [&](int x) { return fromMiddle(x, w) * kUnit; },
        [&](int y) { return fromMiddle(y, h) < p * h ? p * w * kUnit : kNo; });
    revealTerm(f, t);
}

void centreCrossWipe(const Frame& f, double p) {
    const int w = f.width();
    const int h = f.height();
    const Term t = makeTerm(
        f, [&](int x) { return fromMiddle(x, w) * kUnit; },
        [&](int y) { return fromMiddle(y, h) < p * h ? kAll : p * w * kUnit; });
    revealTerm(f, t);
}

void diagonalWipe(const Frame& f, double p, Place corner) {
    const int w = f.width();
    const int h = f.height();
    const Term t = makeTerm(
        f, [&](int x) { return (fromCornerX(corner, x, w) + 0.5) / w * kScale; },
        [&](int y) { return (2 * p - (fromCornerY(corner, y, h) + 0.5) / h) * kScale; });
    revealTerm(f, t);
}

void softDiagonalWipe(const Frame& f, double p, Place corner) {
    const int w = f.width();
    const int h = f.height();
    // A 45 degree edge with a mixing band of an eighth of the way.
    const double band = std::max(1.0, (w + h) / 8.0);
    const double edge = p * (w + h + band);
    const double unit = 256.0 / band;
    const Term t = makeTerm(
        f, [&](int x) { return fromCornerX(corner, x, w) * unit; },
        [&](int y) { return (edge - fromCornerY(corner, y, h)) * unit; });
    mixTerm(f, t);
}

void centreLineWipe(const Frame& f, double p, bool rows, bool inward) {
    const auto key = inward ? fromEnds : fromMiddle;
    if (rows) {
        const int h = f.height();
        const Term t = makeTerm(
            f, [](int) { return 0.0; }, [&](int y) { return key(y, h) < p * h ? 1.0 : 0.0; });
        revealTerm(f, t);
    } else {
        const int w = f.width();
        const Term t = makeTerm(
            f, [&](int x) { return key(x, w) * kUnit; }, [&](int) { return p * w * kUnit; });
        revealTerm(f, t);
    }
}

void quartersWipe(const Frame& f, double p) {
    const int w = f.width();
    const int h = f.height();
    const Term t = makeTerm(
        f, [&](int x) { return fromEnds(x, w) * kUnit; },
        [&](int y) { return fromEnds(y, h) < p * h ? p * w * kUnit : kNo; });
    revealTerm(f, t);
}

void curvedWipe(const Frame& f, double p, Side from) {
    const int w = f.width();
    const int h = f.height();
    // The edge bulges forward in its middle by a third of the way.
    const auto bend = [](int i, int n) {
        const double u = double(2 * i + 1 - n) / n;
        return u * u;
    };
    if (isHorizontal(from)) {
        const double bulge = w / 3.0;
        const Term t = makeTerm(
            f, [&](int x) { return fromSide(from, x, w) * kUnit; },
            [&](int y) { return (p * (w + bulge) - bulge * bend(y, h)) * kUnit; });
        revealTerm(f, t);
    } else {
        const double bulge = h / 3.0;
        const Term t = makeTerm(
            f, [&](int x) { return bulge * bend(x, w) * kUnit; },
            [&](int y) { return (p * (h + bulge) - fromSide(from, y, h)) * kUnit; });
        revealTerm(f, t);
    }
}

void curvedCornerWipe(const Frame& f, double p, Place corner) {
    const int w = f.width();
    const int h = f.height();
    // A quarter ellipse about the corner that reaches the far corner at the end.
    const auto square = [](double v) { return v * v; };
    const Term t = makeTerm(
        f, [&](int x) { return square((fromCornerX(corner, x, w) + 0.5) / w) * kScale; },
        [&](int y) {
            return (2 * p * p - square((fromCornerY(corner, y, h) + 0.5) / h)) * kScale;
        });
    revealTerm(f, t);
}

void circularWipe(const Frame& f, double p, bool outward) {
    const int w = f.width();
    const int h = f.height();
    // Squared distances from the centre in half pixels; the radius runs over the half diagonal.
    const double diagonal = std::hypot(double(w), double(h));
    const auto square = [](int v) { return double(v) * v; };
    if (outward) {
        const double r = p * diagonal;
        const Term t = makeTerm(
            f, [&](int x) { return square(2 * x + 1 - w); },
            [&](int y) { return r * r - square(2 * y + 1 - h); });
        revealTerm(f, t);
    } else {
        const double r = (1 - p) * diagonal;
        const Term t = makeTerm(
            f, [&](int x) { return -square(2 * x + 1 - w); },
            [&](int y) { return square(2 * y + 1 - h) - r * r; });
        revealTerm(f, t);
    }
}

void blinds(const Frame& f, double p, bool horizontal) {
    if (horizontal) {
        const int h = f.height();
        const int slat = std::max(1, (h + 11) / 12);
        const Term t = makeTerm(
            f, [](int) { return 0.0; }, [&](int y) { return y % slat < p * slat ? 1.0 : 0.0; });
        revealTerm(f, t);
    } else {
        const int w = f.width();
        const int slat = std::max(1, (w + 15) / 16);
        const Term t = makeTerm(
            f, [&](int x) { return (x % slat) * kUnit; }, [&](int) { return p * slat * kUnit; });
        revealTerm(f, t);
    }
}

void unevenBlinds(const Frame& f, double p, bool fromLeft) {
    const int w = f.width();
    // Slats of uneven width; each opens from its own left (right) edge, the ones nearer the
    // starting side first.
    std::vector<double> key(std::size_t(w), 0.0);
    const double base = std::max(1.0, w / 12.0);
    int x0 = 0;
    for (std::uint32_t i = 0; x0 < w; ++i) {
        const int width =
            std::max(1, int(std::lround(base * (0.4 + 1.2 * random01(w, f.height(), 31, i)))));
        const int x1 = std::min(w, x0 + width);
        const double start = 0.5 * x0 / w;
        for (int x = x0; x < x1; ++x) {
            key[std::size_t(x)] = start + 0.5 * (x - x0 + 0.5) / (x1 - x0);
        }
        x0 = x1;
    }
    const Term t = makeTerm(
        f, [&](int x) { return key[std::size_t(fromLeft ? x : w - 1 - x)] * kScale; },
        [&](int) { return p * kScale; });
    revealTerm(f, t);
}

}  // namespace platform::effects
