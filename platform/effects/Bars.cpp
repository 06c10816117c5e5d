/*
 * Draws bar and crisscross transitions in which each row band and column band sweeps across on its
 * own schedule. reaches turns the plan's even and odd band groups into a progress per band. bands
 * turns those progresses into one mask term per axis and direction that some group uses, and
 * revealTerms shows `to` wherever any term allows it.
 */
#include <algorithm>
#include <cmath>

#include "platform/effects/Effects.h"
#include "platform/effects/Masks.h"
#include "platform/effects/Random.h"

namespace platform::effects {

namespace {

// Keys are in 256ths of a pixel, so the rounded integer keys keep sub-pixel precision.
constexpr double kUnit = 256;
// This becomes kNever in toKey: the row shows nothing from this term.
constexpr double kNo = -1e18;
constexpr double kUnreached = 1e9;  // column key that no row threshold reaches

// How far (0..1) each of n bands has come at progress p; -1 for a band whose group is unused.
std::vector<double> reaches(const Frame& f, const BandGroup (&groups)[2], int n, double p,
                            int salt) {
    std::vector<double> reach(std::size_t(n), -1.0);
    for (int g = 0; g < 2; ++g) {
        const BandGroup& group = groups[g];
        if (!group.used) continue;
        std::vector<int> members;
        // Group 0 takes the even bands and group 1 the odd ones.
        for (int i = g; i < n; i += 2) members.push_back(i);
        if (group.order < 0) std::reverse(members.begin(), members.end());
        if (group.order == 0) {
            // A fixed shuffle: start times stay evenly spread, in random order.
            std::vector<std::uint32_t> keys(static_cast<std::size_t>(n));
            for (const int i : members) {
                // Keys are built from salt, band index and frame size but not p, so a band keeps
                // its place in the shuffle from frame to frame.
                keys[std::size_t(i)] =
                    mix32((std::uint64_t(std::uint32_t(salt)) << 32) ^ std::uint32_t(i) ^
                          (std::uint64_t(f.width()) << 16) ^ (std::uint64_t(f.height()) << 40));
            }
            std::sort(members.begin(), members.end(),
                      [&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        }
        const std::size_t m = members.size();
        for (std::size_t j = 0; j < m; ++j) {
            // Example: with 5 members, member j starts j/4 of the way from firstStart to
            // lastStart; a lone member starts at firstStart.
            const double order = m > 1 ? double(j) / double(m - 1) : 0.0;
            const double start = group.firstStart + order * (group.lastStart - group.firstStart);
            // Example: start 0.2, duration 0.5 and p 0.45 give reach 0.5; the reach is 0 before
            // the start and 1 after the end.
            reach[std::size_t(members[j])] = std::clamp((p - start) / group.duration, 0.0, 1.0);
        }
    }
    return reach;
}

}  // namespace

void bands(const Frame& f, double p, const BandPlan& plan) {
    const int w = f.width();
    const int h = f.height();
    // Keeps at least one band and no band thinner than a pixel.
    const int columnCount = std::clamp(plan.columnCount, 1, w);
    // Example: square bands with h 300, w 400 and 40 columns give round(300*40/400) = 30 rows.
    const int rowCount = std::clamp(
        plan.squareBands ? int(std::lround(double(h) * columnCount / w)) : plan.rowCount, 1, h);
    // Rows and columns get different salts (2s and 2s+1), so their shuffles differ.
    const std::vector<double> rowReach = reaches(f, plan.rows, rowCount, p, plan.salt * 2);
    const std::vector<double> columnReach =
        reaches(f, plan.columns, columnCount, p, plan.salt * 2 + 1);
    // 64-bit product; example: y 299 with 30 rows over h 300 is band 29.
    const auto rowBand = [&](int y) { return std::size_t(std::int64_t(y) * rowCount / h); };
    const auto columnBand = [&](int x) { return std::size_t(std::int64_t(x) * columnCount / w); };

    std::vector<Term> terms;
    // Near and far sweeps get separate terms because one column key cannot grow from both ends.
    for (const bool far : {false, true}) {
        const auto used = [&](const BandGroup(&groups)[2]) {
            return std::any_of(std::begin(groups), std::end(groups),
                               [&](const BandGroup& g) { return g.used && g.fromFar == far; });
        };
        if (used(plan.rows)) {
            // Row bands travel along x: from the left (x < reach) or from the right.
            terms.push_back(makeTerm(
                f, [&](int x) { return (far ? w - 1 - x : x) * kUnit; },
                [&](int y) {
                    const std::size_t band = rowBand(y);
                    const double r = rowReach[band];
                    // A row shows `to` where its x key is below reach*w*256, so reach 0.5 uncovers
                    // half the row; bands of the other direction or an unused group get kNo.
                    return r >= 0 && plan.rows[band % 2].fromFar == far ? r * w * kUnit : kNo;
                }));
        }
        if (used(plan.columns)) {
            // Column bands travel along y: y < reach from the top, or from the bottom.
            terms.push_back(makeTerm(
                f,
                [&](int x) {
                    const std::size_t band = columnBand(x);
                    const double r = columnReach[band];
                    // Roles swap here: key -r*h*256 below threshold -y*256 means y < r*h;
                    // kUnreached lies above every row threshold, which is at most 0.
                    return r >= 0 && plan.columns[band % 2].fromFar == far ? -r * h * kUnit
                                                                           : kUnreached;
                },
                [&](int y) { return -(far ? h - 1 - y : y) * kUnit; }));
        }
    }
    // A pixel shows `to` if any term reaches it.
    revealTerms(f, terms);
}

}  // namespace platform::effects
