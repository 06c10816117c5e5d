/*
 * Builds the noise, box and strip reveals. Each effect turns p and the pixel position into
 * per-column and per-row values through makeTerm, or into spans per row, and hands them to the
 * reveal functions. The random parts come from Random.h, so the pattern stays fixed through a
 * transition while p grows.
 */
#include <algorithm>
#include <cmath>

#include "platform/effects/Effects.h"
#include "platform/effects/Masks.h"
#include "platform/effects/Random.h"

namespace platform::effects {

namespace {

// 2^20 = 1048576, the factor shredded multiplies its 0..1 fractions by.
constexpr double kScale = 1 << 20;

bool isHorizontal(Side s) { return s == Side::Left || s == Side::Right; }

// Where along its axis pixel i of n is reached, 0..1, for an edge of this profile.
double profileAt(Profile profile, int i, int n) {
    // t is taken at the pixel centre: with n = 4, pixel 0 gives 0.125, so OutFromMiddle yields
    // 0.75 and InToMiddle 0.25.
    const double t = (i + 0.5) / n;
    switch (profile) {
        case Profile::FromStart:
            return t;
        case Profile::FromEnd:
            return 1 - t;
        case Profile::OutFromMiddle:
            return std::abs(2 * t - 1);
        case Profile::InToMiddle:
            return 1 - std::abs(2 * t - 1);
        case Profile::None:
            break;
    }
    return 0;
}

}  // namespace

void randomPoints(const Frame& f, double p) {
    const auto noise = pixelNoise(f.width(), f.height());
    const Term t = makeTerm(
        f, [](int) { return 0.0; }, [&](int) { return p * 65536; });
    revealNoise(f, t, noise->data());
}

void speckledWipe(const Frame& f, double p, Side from) {
    // The key of a pixel is two thirds its place along the way and one third noise.
    constexpr double kAlong = 131072;
    const auto noise = pixelNoise(f.width(), f.height());
    // kAlong is twice the noise range of 65536, so limit runs from 0 to 196608; the vertical case
    // moves the position part onto the row function, since makeTerm takes one function of x and
    // one of y.
    const double limit = p * (kAlong + 65536);
    const Profile profile =
        from == Side::Left || from == Side::Top ? Profile::FromStart : Profile::FromEnd;
    const Term t =
        isHorizontal(from)
            ? makeTerm(
                  f, [&](int x) { return profileAt(profile, x, f.width()) * kAlong; },
                  [&](int) { return limit; })
            : makeTerm(
                  f, [](int) { return 0.0; },
                  [&](int y) { return limit - profileAt(profile, y, f.height()) * kAlong; });
    revealNoise(f, t, noise->data());
}

void randomBoxes(const Frame& f, double p) {
    const int w = f.width();
    const int h = f.height();
    // Boxes are about 1/32 of the longer side, at least 1 pixel: 1920×1080 gives 60-pixel boxes,
    // 32 across, the last cut at w.
    const int box = std::max(1, int(std::lround(std::max(w, h) / 32.0)));
    const int across = (w + box - 1) / box;
    revealSpans(f, [&](int y, std::vector<Span>& list) {
        const int row = y / box;
        for (int i = 0; i < across; ++i) {
            const auto index = std::uint32_t(row * across + i);
            // random01 depends only on size, salt and box, so a box once shown stays shown as p
            // grows.
            if (random01(w, h, 7, index) >= p) continue;
            const int x0 = i * box;
            const int x1 = std::min(w, x0 + box);
            // Neighbouring shown boxes are merged into one span.
            if (!list.empty() && list.back().x1 == x0) {
                list.back().x1 = x1;
            } else {
                list.push_back({x0, x1});
            }
        }
    });
}

void shredded(const Frame& f, double p, Profile alongX, Profile alongY) {
    // Thin strips, each with its own lead or lag of up to a third of the way: the row strips
    // advance along x, the column strips along y.
    constexpr double kJitter = 0.35;
    const int w = f.width();
    const int h = f.height();
    // Strips are about min(w, h)/300 wide: 1080 gives 4 pixels, small frames 1.
    const int strip = std::max(1, int(std::lround(std::min(w, h) / 300.0)));
    const auto jitter = [&](int i, std::uint32_t salt) {
        // All pixels of a strip share the index i/strip and so one jitter; rows use salt 11 and
        // columns 13, so the two sets differ.
        return kJitter * random01(w, h, salt, std::uint32_t(i / strip));
    };
    std::vector<Term> terms;
    if (alongX != Profile::None) {
        terms.push_back(makeTerm(
            f, [&](int x) { return (1 - kJitter) * profileAt(alongX, x, w) * kScale; },
            [&](int y) { return (p - jitter(y, 11)) * kScale; }));
    }
    if (alongY != Profile::None) {
        terms.push_back(makeTerm(
            f, [&](int x) { return jitter(x, 13) * kScale; },
            [&](int y) { return (p - (1 - kJitter) * profileAt(alongY, y, h)) * kScale; }));
    }
    revealTerms(f, terms);
}

}  // namespace platform::effects
