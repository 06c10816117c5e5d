#pragma once

// Internal to the transition effects: frames drawn by a threshold per pixel. An effect describes
// where `to` shows by a key per column and a threshold per row, both computed once per frame
// (width + height numbers), and the kernels below compare them across the frame row by row.

#include <QPointF>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/effects/Frame.h"

namespace platform::effects {

inline constexpr std::int32_t kNever = INT32_MIN;   // row threshold: no pixel of the row
inline constexpr std::int32_t kAlways = INT32_MAX;  // row threshold: every pixel of the row

// `to` shows at (x, y) where columns[x] < rows[y].
struct Term {
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
};

// A term from two functions; values are rounded to integers.
Term makeTerm(const Frame& f, const std::function<double(int x)>& column,
              const std::function<double(int y)>& row);

// `to` wherever any of the terms says so, `from` elsewhere.
void revealTerms(const Frame& f, std::span<const Term> terms);
inline void revealTerm(const Frame& f, const Term& term) { revealTerms(f, {&term, 1}); }

// Soft edge: `to` mixed in with weight clamp(rows[y] - columns[x], 0, 256). Keys stay within
// +-2^29.
void mixTerm(const Frame& f, const Term& term);

// `to` where columns[x] + noise[y * width + x] < rows[y]; noise values are 0..65535.
void revealNoise(const Frame& f, const Term& term, const std::uint16_t* noise);

// `to` inside the polygons (non-zero winding, pixel centres), `from` outside.
using Polygon = std::vector<QPointF>;
void revealPolygons(const Frame& f, std::span<const Polygon> polygons);

// `to` on spans [x0, x1) of each row as given by `spans(y, list)`; the list comes sorted and
// without overlaps.
struct Span {
    int x0;
    int x1;
};
void revealSpans(const Frame& f, const std::function<void(int y, std::vector<Span>& list)>& spans);

}  // namespace platform::effects
