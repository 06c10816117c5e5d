/*
 * Implements the threshold kernels. makeTerm samples an effect's column and row functions into
 * integer keys. Each kernel then walks the frame row by row, choosing `from`, `to` or a mix for
 * each pixel. Each row's threshold is first compared with the range of the column keys, so a row
 * wholly on one side becomes a single row copy. revealPolygons works by turning scanline crossings
 * into spans for revealSpans.
 */
#include "platform/effects/Masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::effects {

namespace {

std::int32_t toKey(double v) {
    // Limits of ±2e9 let sentinels such as -1e18 or 1e9 fit in 32 bits as kNever, kAlways or plain
    // keys.
    if (!(v > -2.0e9)) return kNever;  // also NaN
    if (v > 2.0e9) return kAlways;
    return std::int32_t(std::lround(v));
}

struct Range {
    std::int32_t min;
    std::int32_t max;
};

Range rangeOf(const std::vector<std::int32_t>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // An empty vector gives {0, 0}.
    return lo == v.end() ? Range{0, 0} : Range{*lo, *hi};
}

// a or b by a condition, without a branch, so that the loops vectorise.
inline Pixel pick(Pixel a, Pixel b, bool second) {
    // 0 - 1 is all ones, so the mask keeps b when second is true and a otherwise.
    const Pixel mask = Pixel(0) - Pixel(second);
    return (b & mask) | (a & ~mask);
}

template <int K>
void selectRow(const Pixel* __restrict a, const Pixel* __restrict b, Pixel* __restrict out,
               const std::int32_t* const* columns, const std::int32_t* limits, int width) {
    const std::int32_t* c0 = columns[0];
    const std::int32_t t0 = limits[0];
    for (int x = 0; x < width; ++x) {
        bool on = c0[x] < t0;
        // Bitwise | tests every term without a branch.
        for (int k = 1; k < K; ++k) on = on | (columns[k][x] < limits[k]);
        out[x] = pick(a[x], b[x], on);
    }
}

// Counts 1 to 4 use unrolled copies; revealTerms never passes 0 and copies `from` instead.
void selectRowN(const Pixel* a, const Pixel* b, Pixel* out, const std::int32_t* const* columns,
                const std::int32_t* limits, int count, int width) {
    switch (count) {
        case 1:
            return selectRow<1>(a, b, out, columns, limits, width);
        case 2:
            return selectRow<2>(a, b, out, columns, limits, width);
        case 3:
            return selectRow<3>(a, b, out, columns, limits, width);
        case 4:
            return selectRow<4>(a, b, out, columns, limits, width);
        default:
            break;
    }
    for (int x = 0; x < width; ++x) {
        bool on = false;
        for (int k = 0; k < count; ++k) on = on | (columns[k][x] < limits[k]);
        out[x] = pick(a[x], b[x], on);
    }
}

void copyRow(const Frame& f, Source s, int y) {
    std::memcpy(f.outRow(y), f.row(s, y), std::size_t(f.width()) * sizeof(Pixel));
}

}  // namespace

Term makeTerm(const Frame& f, const std::function<double(int x)>& column,
              const std::function<double(int y)>& row) {
    Term t;
    t.columns.resize(std::size_t(f.width()));
    t.rows.resize(std::size_t(f.height()));
    // The functions are called once per column and once per row, width + height calls in all.
    for (int x = 0; x < f.width(); ++x) t.columns[std::size_t(x)] = toKey(column(x));
    for (int y = 0; y < f.height(); ++y) t.rows[std::size_t(y)] = toKey(row(y));
    return t;
}

void revealTerms(const Frame& f, std::span<const Term> terms) {
    std::vector<Range> ranges;
    for (const Term& t : terms) ranges.push_back(rangeOf(t.columns));
    std::vector<const std::int32_t*> columns(terms.size());
    std::vector<std::int32_t> limits(terms.size());
    for (int y = 0; y < f.height(); ++y) {
        int active = 0;
        bool whole = false;
        for (std::size_t k = 0; k < terms.size(); ++k) {
            const std::int32_t limit = terms[k].rows[std::size_t(y)];
            // No key is below a threshold at or under the smallest key, so this term shows nothing
            // on the row.
            if (limit <= ranges[k].min) continue;
            // Above the largest key, every pixel of the row is `to` whatever the other terms say.
            // Example: keys 0..255 with limit 300 copy the whole row.
            if (limit > ranges[k].max) {
                whole = true;
                break;
            }
            // Only terms that split the row are kept, packed at the front.
            columns[std::size_t(active)] = terms[k].columns.data();
            limits[std::size_t(active)] = limit;
            ++active;
        }
        if (whole) {
            copyRow(f, Source::To, y);
        } else if (active == 0) {
            copyRow(f, Source::From, y);
        } else {
            selectRowN(f.fromRow(y), f.toRow(y), f.outRow(y), columns.data(), limits.data(), active,
                       f.width());
        }
    }
}

void mixTerm(const Frame& f, const Term& term) {
    const Range range = rangeOf(term.columns);
    const std::int32_t* columns = term.columns.data();
    for (int y = 0; y < f.height(); ++y) {
        const std::int32_t limit = term.rows[std::size_t(y)];
        if (limit <= range.min) {
            copyRow(f, Source::From, y);
            continue;
        }
        // Once the limit exceeds the largest key by 256, every weight is full; 64 bits keep
        // kAlways minus a negative key from overflowing.
        if (std::int64_t(limit) - range.max >= 256) {
            copyRow(f, Source::To, y);
            continue;
        }
        const Pixel* __restrict a = f.fromRow(y);
        const Pixel* __restrict b = f.toRow(y);
        Pixel* __restrict out = f.outRow(y);
        for (int x = 0, w = f.width(); x < w; ++x) {
            // Example: limit 1000 with key 872 gives weight 128, an even mix; a key of 1000 or
            // more gives `from`.
            const std::int32_t t = std::clamp(limit - columns[x], 0, 256);
            out[x] = mix(a[x], b[x], std::uint32_t(t));
        }
    }
}

void revealNoise(const Frame& f, const Term& term, const std::uint16_t* noise) {
    const Range range = rangeOf(term.columns);
    const std::int32_t* columns = term.columns.data();
    const int width = f.width();
    for (int y = 0; y < f.height(); ++y) {
        const std::int32_t limit = term.rows[std::size_t(y)];
        if (limit <= range.min) {
            copyRow(f, Source::From, y);
            continue;
        }
        // Noise adds at most 65535, so a limit beyond that over the largest key makes the whole
        // row `to`.
        if (std::int64_t(limit) > std::int64_t(range.max) + 65535) {
            copyRow(f, Source::To, y);
            continue;
        }
        // One noise value per pixel, row-major, with the frame width as stride.
        const std::uint16_t* __restrict n = noise + std::size_t(y) * std::size_t(width);
        const Pixel* __restrict a = f.fromRow(y);
        const Pixel* __restrict b = f.toRow(y);
        Pixel* __restrict out = f.outRow(y);
        for (int x = 0; x < width; ++x) {
            out[x] = pick(a[x], b[x], columns[x] + std::int32_t(n[x]) < limit);
        }
    }
}

void revealSpans(const Frame& f, const std::function<void(int y, std::vector<Span>& list)>& spans) {
    std::vector<Span> list;
    for (int y = 0; y < f.height(); ++y) {
        list.clear();
        spans(y, list);
        // x marks where writing has reached; the gap before each span is `from`.
        int x = 0;
        for (const Span& s : list) {
            // Each span is clamped to start no earlier than the previous end and to lie in the
            // row, so an overlapping or reversed span rewrites nothing.
            const int x0 = std::clamp(s.x0, x, f.width());
            const int x1 = std::clamp(s.x1, x0, f.width());
            copySpan(f, Source::From, y, x, x0);
            copySpan(f, Source::To, y, x0, x1);
            x = x1;
        }
        // The tail after the last span is `from`, so each pixel of the row is written exactly
        // once.
        copySpan(f, Source::From, y, x, f.width());
    }
}

void revealPolygons(const Frame& f, std::span<const Polygon> polygons) {
    struct Edge {
        double y0, y1, x0, slope;
        int winding;
    };
    std::vector<Edge> edges;
    for (const Polygon& poly : polygons) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
            QPointF a = poly[i];
            QPointF b = poly[(i + 1) % poly.size()];
            if (a.y() == b.y()) continue;
            int winding = 1;
            // Edges are stored top to bottom; winding keeps the original direction, +1 down and -1
            // up.
            if (a.y() > b.y()) {
                std::swap(a, b);
                winding = -1;
            }
            edges.push_back({a.y(), b.y(), a.x(), (b.x() - a.x()) / (b.y() - a.y()), winding});
        }
    }
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    revealSpans(f, [&](int y, std::vector<Span>& list) {
        const double cy = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            // The half-open [y0, y1) test counts a vertex shared by two edges once.
            if (cy >= e.y0 && cy < e.y1)
                crossings.push_back({e.x0 + (cy - e.y0) * e.slope, e.winding});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        double start = 0;
        for (const Crossing& c : crossings) {
            const int before = winding;
            winding += c.winding;
            // Inside starts where the winding count leaves 0 and ends where it returns to 0, which
            // is the non-zero rule.
            if (before == 0 && winding != 0) start = c.x;
            if (before != 0 && winding == 0) {
                // Pixels whose centre lies in [start, c.x).
                const double lo = std::clamp(std::ceil(start - 0.5), -1.0, double(f.width()));
                const double hi = std::clamp(std::ceil(c.x - 0.5), -1.0, double(f.width()));
                if (hi > lo) {
                    const int x0 = int(lo);
                    const int x1 = int(hi);
                    // Consecutive insides can touch after rounding, so they are joined to keep the
                    // list sorted and free of overlaps.
                    if (!list.empty() && list.back().x1 >= x0) {
                        list.back().x1 = std::max(list.back().x1, x1);
                    } else {
                        list.push_back({x0, x1});
                    }
                }
            }
        }
    });
}

}  // namespace platform::effects
