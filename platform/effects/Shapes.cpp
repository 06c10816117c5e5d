#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/effects/Effects.h"
#include "platform/effects/Masks.h"

namespace platform::effects {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNo = -1e18;
constexpr double kScale = 1 << 20;

// The frame cut into cells of about an eighth of its longer side.
struct Cells {
    Cells(const Frame& f) {
        const double target = std::max(f.width(), f.height()) / 8.0;
        columns = std::max(1, int(std::lround(f.width() / target)));
        rows = std::max(1, int(std::lround(f.height() / target)));
        width = double(f.width()) / columns;
        height = double(f.height()) / rows;
    }
    // Offset of pixel i's centre from the middle of its cell.
    static double offset(int i, double size) {
        const double c = i + 0.5;
        return c - (std::floor(c / size) + 0.5) * size;
    }
    int columns, rows;
    double width, height;
};

// The wedge between two angles (radians, clockwise on screen from the x axis) about a pivot,
// reaching beyond any frame point within `radius` of the pivot.
Polygon wedge(QPointF pivot, double a0, double a1, double radius) {
    Polygon poly{pivot};
    const int steps = std::max(1, int(std::ceil(std::abs(a1 - a0) / (kPi / 4))));
    const double reach = 2 * radius;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        poly.push_back(pivot + QPointF(std::cos(a), std::sin(a)) * reach);
    }
    return poly;
}

QPointF centreOf(const Frame& f) { return {f.width() / 2.0, f.height() / 2.0}; }
double diagonalOf(const Frame& f) { return std::hypot(double(f.width()), double(f.height())); }

QPointF rotated(QPointF v, double a) {
    return {v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a)};
}

}  // namespace

void expandingShapes(const Frame& f, double p, int shape) {
    const Cells cells(f);
    const double halfW = cells.width / 2;
    const double halfH = cells.height / 2;
    const auto u = [&](int x) { return Cells::offset(x, cells.width); };
    const auto v = [&](int y) { return Cells::offset(y, cells.height); };
    Term t;
    if (shape == 0) {  // rectangles
        t = makeTerm(
            f, [&](int x) { return std::abs(u(x)) / halfW * kScale; },
            [&](int y) { return std::abs(v(y)) / halfH < p ? p * kScale : kNo; });
    } else if (shape == 2) {  // circles up to the cell's corners
        const double r = p * std::hypot(halfW, halfH);
        t = makeTerm(
            f, [&](int x) { return u(x) * u(x) * 16; },
            [&](int y) { return (r * r - v(y) * v(y)) * 16; });
    } else {  // diamonds
        t = makeTerm(
            f, [&](int x) { return std::abs(u(x)) / halfW * kScale; },
            [&](int y) { return (2 * p - std::abs(v(y)) / halfH) * kScale; });
    }
    revealTerm(f, t);
}

void expandingTriangles(const Frame& f, double p) {
    const Cells cells(f);
    // Upright triangles about each cell's middle, grown until they cover the cell.
    const double root3 = std::sqrt(3.0);
    const double full =
        std::max(cells.height / 2, (cells.width * root3 / 2 + cells.height / 2) / 2);
    const double s = p * full * 1.02;
    std::vector<Polygon> polys;
    for (int r = 0; r < cells.rows; ++r) {
        for (int c = 0; c < cells.columns; ++c) {
            const QPointF m((c + 0.5) * cells.width, (r + 0.5) * cells.height);
            polys.push_back(
                {m + QPointF(0, -2 * s), m + QPointF(root3 * s, s), m + QPointF(-root3 * s, s)});
        }
    }
    revealPolygons(f, polys);
}

void diagonalSweep(const Frame& f, double p, bool clockwise) {
    // Two hands, pivoted at the top left and bottom right corners, sweep from the frame's edges
    // to its diagonal.
    const double diagonal = std::atan2(double(f.height()), double(f.width()));
    const double r = diagonalOf(f);
    const QPointF topLeft(0, 0);
    const QPointF bottomRight(f.width(), f.height());
    std::vector<Polygon> polys;
    if (clockwise) {
        polys.push_back(wedge(topLeft, 0, p * diagonal, r));
        polys.push_back(wedge(bottomRight, kPi, kPi + p * diagonal, r));
    } else {
        const double rest = kPi / 2 - diagonal;
        polys.push_back(wedge(topLeft, kPi / 2 - p * rest, kPi / 2, r));
        polys.push_back(wedge(bottomRight, 1.5 * kPi - p * rest, 1.5 * kPi, r));
    }
    revealPolygons(f, polys);
}

void sweep(const Frame& f, double p, bool clockwise) {
    // A clock hand from twelve o'clock about the centre.
    const double start = -kPi / 2;
    const double turn = (clockwise ? 2 : -2) * kPi * p;
    const Polygon poly = wedge(centreOf(f), start, start + turn, diagonalOf(f));
    revealPolygons(f, {&poly, 1});
}

void starburst(const Frame& f, double p, bool clockwise) {
    // Twelve rays from the centre, each widening through its own sector.
    constexpr int kRays = 12;
    const double sector = 2 * kPi / kRays;
    std::vector<Polygon> polys;
    for (int i = 0; i < kRays; ++i) {
        const double a = -kPi / 2 + i * sector;
        polys.push_back(clockwise ? wedge(centreOf(f), a, a + p * sector, diagonalOf(f))
                                  : wedge(centreOf(f), a - p * sector, a, diagonalOf(f)));
    }
    revealPolygons(f, polys);
}

void rotatingRectangle(const Frame& f, double p, bool clockwise) {
    // The frame's outline grows from the centre while turning into place.
    const double angle = (clockwise ? -1 : 1) * (1 - p) * 0.75 * kPi;
    const double hw = p * f.width() / 2;
    const double hh = p * f.height() / 2;
    const QPointF c = centreOf(f);
    const Polygon poly{c + rotated({-hw, -hh}, angle), c + rotated({hw, -hh}, angle),
                       c + rotated({hw, hh}, angle), c + rotated({-hw, hh}, angle)};
    revealPolygons(f, {&poly, 1});
}

void rotatingStar(const Frame& f, double p, bool clockwise) {
    // A five-pointed star that turns as it grows; its inner pentagon covers the frame at the end.
    const double outer = p * p * 2.8 * diagonalOf(f) / 2;
    const double inner = 0.45 * outer;
    const double turn = (clockwise ? 1 : -1) * p * (200.0 / 180.0) * kPi;
    const QPointF c = centreOf(f);
    Polygon poly;
    for (int i = 0; i < 10; ++i) {
        const double a = -kPi / 2 + i * kPi / 5 + turn;
        const double r = i % 2 == 0 ? outer : inner;
        poly.push_back(c + QPointF(std::cos(a), std::sin(a)) * r);
    }
    revealPolygons(f, {&poly, 1});
}

}  // namespace platform::effects
