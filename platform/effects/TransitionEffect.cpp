/*
 * Maps each TransitionEffect value to one drawing function and runs it on a pair of images.
 * kEffects holds one captureless lambda per effect, in effect order, each fixing the arguments of
 * an effect function; the band plans for the bars and crisscross entries are built at compile time
 * from small constexpr helpers. render checks the request, clamps the progress, brings both images
 * to one 32-bit format, returns the plain old or new picture at the ends and otherwise wraps
 * source, target, output and background in a Frame for the chosen lambda. renderTransition adds
 * the handling of an output that is also an input.
 */
#include "platform/effects/TransitionEffect.h"

#include <algorithm>
#include <array>

#include "platform/effects/Effects.h"

namespace platform {

namespace {

using namespace effects;
using Render = void (*)(const Frame&, double);

// One- and two-letter aliases keep the rows of the table short.
constexpr Side L = Side::Left;
constexpr Side R = Side::Right;
constexpr Side T = Side::Top;
constexpr Side B = Side::Bottom;
constexpr Place TL = Place::TopLeft;
constexpr Place TR = Place::TopRight;
constexpr Place BL = Place::BottomLeft;
constexpr Place BR = Place::BottomRight;
constexpr Profile None = Profile::None;
constexpr Profile Start = Profile::FromStart;
constexpr Profile End = Profile::FromEnd;
constexpr Profile Out = Profile::OutFromMiddle;
constexpr Profile In = Profile::InToMiddle;

// A group of bands: from the far side or not, start times spread over [first, last] in the
// given order (0 random), each band taking `duration`.
constexpr BandGroup group(bool far, double first, double last, double duration, int order = 0) {
    // The leading true sets BandGroup's first member, unlike kOff, which is built with {}.
    return {true, far, first, last, duration, order};
}
constexpr BandGroup kOff{};

// Bars: row bands (along x) or column bands (along y); even and odd bands as given.
constexpr BandPlan bars(bool rows, BandGroup even, BandGroup odd, int salt) {
    // Only the chosen axis is filled in; the other keeps BandPlan's defaults.
    BandPlan plan;
    if (rows) {
        plan.rows[0] = even;
        plan.rows[1] = odd;
    } else {
        plan.columns[0] = even;
        plan.columns[1] = odd;
    }
    plan.salt = salt;
    return plan;
}
constexpr BandPlan bars(bool rows, BandGroup both, int salt) {
    return bars(rows, both, both, salt);
}

// Bars that come in one group after the other.
constexpr BandPlan barsInTurn(bool rows, bool firstFar, bool firstEven, int salt) {
    // The first group starts over [0, 0.25] and ends by 0.5; the second starts over [0.5, 0.75],
    // ends by 1.0 and comes from the other side, so the two never overlap.
    const BandGroup first = group(firstFar, 0, 0.25, 0.25);
    const BandGroup second = group(!firstFar, 0.5, 0.75, 0.25);
    // firstEven picks which parity of bands runs first.
    return firstEven ? bars(rows, first, second, salt) : bars(rows, second, first, salt);
}

// Crisscross: column bands and row bands woven, 16 columns and square bands.
constexpr BandPlan crisscross(BandGroup columnsEven, BandGroup columnsOdd, BandGroup rowsEven,
                              BandGroup rowsOdd, int salt = 0) {
    BandPlan plan;
    plan.columns[0] = columnsEven;
    plan.columns[1] = columnsOdd;
    plan.rows[0] = rowsEven;
    plan.rows[1] = rowsOdd;
    // Both axes are set here, so row and column bands of each parity run together.
    plan.columnCount = 16;
    plan.squareBands = true;
    plan.salt = salt;
    return plan;
}
// Every band of a crisscross in one sweep over half the time, in band order (+1, -1).
constexpr BandGroup sweepBand(bool far, int order) { return group(far, 0, 0.5, 0.5, order); }
// Out from the corner first and, bouncing back, the other bands later.
constexpr BandGroup outBand(bool far, int order) { return group(far, 0, 0.3, 0.3, order); }
// outBand starts over [0, 0.3] and ends by 0.6; backBand starts over [0.4, 0.7] and ends by 1.0,
// so the two phases overlap between 0.4 and 0.6.
constexpr BandGroup backBand(bool far, int order) { return group(far, 0.4, 0.7, 0.3, order); }
// Random order, starts over [0, 0.6] and 0.4 each, so the last band ends at p = 1.
constexpr BandGroup randomBand(bool far) { return group(far, 0, 0.6, 0.4); }

// The lambdas capture nothing, so each converts to the Render pointer the constexpr table stores;
// the macro is undefined right after the table.
#define EFFECT(body) [](const Frame& f, double p) { body; }

// The bars and crisscross wipes.
constexpr BandPlan kBarsInFromLeft = bars(true, randomBand(false), 1);
// Every plan whose groups use random order gets its own salt from 1 to 15; the sweep and bounce
// crisscross plans use order +1 or -1 and keep the default salt 0.
constexpr BandPlan kBarsInFromRight = bars(true, randomBand(true), 2);
constexpr BandPlan kBarsFromTop = bars(false, randomBand(false), 3);
constexpr BandPlan kBarsFromBottom = bars(false, randomBand(true), 4);
constexpr BandPlan kBarsLeftThenRight = barsInTurn(true, false, true, 5);
constexpr BandPlan kBarsRightThenLeft = barsInTurn(true, true, false, 6);
constexpr BandPlan kBarsTopThenBottom = barsInTurn(false, false, true, 7);
constexpr BandPlan kBarsBottomThenTop = barsInTurn(false, true, false, 8);
constexpr BandPlan kBarsFromBothSides = bars(true, randomBand(false), randomBand(true), 9);
constexpr BandPlan kBarsFromTopAndBottom = bars(false, randomBand(false), randomBand(true), 10);
constexpr BandPlan kCrisscrossWipeFromTopLeft =
    crisscross(sweepBand(false, 1), sweepBand(false, 1), sweepBand(false, 1), sweepBand(false, 1));
// Sweep groups start over [0, 0.5] and each band takes 0.5, so the last ends at p = 1; order +1
// and -1 run the bands in opposite orders.
constexpr BandPlan kCrisscrossWipeFromTopRight =
    crisscross(sweepBand(false, -1), sweepBand(false, -1), sweepBand(true, 1), sweepBand(true, 1));
constexpr BandPlan kCrisscrossWipeFromBottomLeft =
    crisscross(sweepBand(true, 1), sweepBand(true, 1), sweepBand(false, -1), sweepBand(false, -1));
constexpr BandPlan kCrisscrossWipeFromBottomRight =
    crisscross(sweepBand(true, -1), sweepBand(true, -1), sweepBand(true, -1), sweepBand(true, -1));
constexpr BandPlan kCrisscrossWipeBounceFromTopLeft =
    crisscross(outBand(false, 1), backBand(true, -1), outBand(false, 1), backBand(true, -1));
constexpr BandPlan kCrisscrossWipeBounceFromTopRight =
    crisscross(outBand(false, -1), backBand(true, 1), outBand(true, 1), backBand(false, -1));
constexpr BandPlan kCrisscrossWipeBounceFromBottomLeft =
    crisscross(outBand(true, 1), backBand(false, -1), outBand(false, -1), backBand(true, 1));
constexpr BandPlan kCrisscrossWipeBounceFromBottomRight =
    crisscross(outBand(true, -1), backBand(false, 1), outBand(true, -1), backBand(false, 1));
constexpr BandPlan kCrisscrossWipeFromLeftRightAndTop =
    crisscross(randomBand(false), randomBand(false), randomBand(false), randomBand(true), 11);
constexpr BandPlan kCrisscrossWipeFromLeftRightAndBottom =
    crisscross(randomBand(true), randomBand(true), randomBand(false), randomBand(true), 12);
constexpr BandPlan kCrisscrossWipeFromLeftTopAndBottom =
    crisscross(randomBand(false), randomBand(true), randomBand(false), randomBand(false), 13);
constexpr BandPlan kCrisscrossWipeFromTopLeftRightAndBottom =
    crisscross(randomBand(false), randomBand(true), randomBand(false), randomBand(true), 14);
constexpr BandPlan kCrisscrossWipeFromRightTopAndBottom =
    crisscross(randomBand(false), randomBand(true), randomBand(true), randomBand(true), 15);
constexpr BandPlan kCrisscrossWipeFromBottomLeftTopRight =
    crisscross(sweepBand(true, 1), sweepBand(false, -1), sweepBand(false, -1), sweepBand(true, 1));

// Entry i - 1 draws effect i.
constexpr std::array<Render, kTransitionEffectCount> kEffects = {
    // 1 - 10
    EFFECT(crossDissolve(f, p)),
    EFFECT(fadeThroughBackground(f, p, 0.75)),
    EFFECT(fadeThroughBackground(f, p, 0.25)),
    EFFECT(fadeThroughBackground(f, p, 0.5)),
    EFFECT(sideWipe(f, p, L, false)),
    EFFECT(sideWipe(f, p, L, true)),
    EFFECT(sideWipe(f, p, R, false)),
    EFFECT(sideWipe(f, p, R, true)),
    EFFECT(sideWipe(f, p, T, false)),
    EFFECT(sideWipe(f, p, T, true)),
    // 11 - 20
    EFFECT(sideWipe(f, p, B, false)),
    EFFECT(sideWipe(f, p, B, true)),
    EFFECT(cornerRectangleWipe(f, p, TL)),
    EFFECT(cornerRectangleWipe(f, p, TR)),
    EFFECT(cornerRectangleWipe(f, p, BL)),
    EFFECT(cornerRectangleWipe(f, p, BR)),
    EFFECT(moveOut(f, p, R)),
    EFFECT(moveWithParallax(f, p, R)),
    EFFECT(moveOut(f, p, L)),
    EFFECT(moveWithParallax(f, p, L)),
    // 21 - 30
    EFFECT(moveOut(f, p, B)),
    EFFECT(moveWithParallax(f, p, B)),
    EFFECT(moveOut(f, p, T)),
    EFFECT(moveWithParallax(f, p, T)),
    EFFECT(randomPoints(f, p)),
    EFFECT(randomBoxes(f, p)),
    EFFECT(centreRectangleWipe(f, p)),
    EFFECT(centreCrossWipe(f, p)),
    EFFECT(centreZoom(f, p, false)),
    EFFECT(centreZoom(f, p, true)),
    // 31 - 40
    EFFECT(expandFrom(f, p, L)),
    EFFECT(expandFrom(f, p, R)),
    EFFECT(expandFrom(f, p, T)),
    EFFECT(expandFrom(f, p, B)),
    EFFECT(expandFromCorner(f, p, TL)),
    EFFECT(expandFromCorner(f, p, TR)),
    EFFECT(expandFromCorner(f, p, BL)),
    EFFECT(expandFromCorner(f, p, BR)),
    EFFECT(expandInFrom(f, p, L)),
    EFFECT(expandInFrom(f, p, R)),
    // 41 - 50
    EFFECT(expandInFrom(f, p, T)),
    EFFECT(expandInFrom(f, p, B)),
    EFFECT(expandInToCentreLine(f, p, true, false)),
    EFFECT(expandInToCentreLine(f, p, false, false)),
    EFFECT(expandInToCentreLine(f, p, true, true)),
    EFFECT(expandInToCentreLine(f, p, false, true)),
    EFFECT(expandOutFromCentreLine(f, p, false)),
    EFFECT(expandOutFromCentreLine(f, p, true)),
    EFFECT(diagonalWipe(f, p, TL)),
    EFFECT(diagonalWipe(f, p, TR)),
    // 51 - 60
    EFFECT(diagonalWipe(f, p, BL)),
    EFFECT(diagonalWipe(f, p, BR)),
    EFFECT(centreLineWipe(f, p, true, true)),
    EFFECT(centreLineWipe(f, p, true, false)),
    EFFECT(centreLineWipe(f, p, false, true)),
    EFFECT(centreLineWipe(f, p, false, false)),
    EFFECT(buildUp(f, p, L)),
    EFFECT(buildUp(f, p, R)),
    EFFECT(buildUp(f, p, T)),
    EFFECT(buildUp(f, p, B)),
    // 61 - 70
    EFFECT(unroll(f, p, L)),
    EFFECT(unroll(f, p, R)),
    EFFECT(unroll(f, p, T)),
    EFFECT(unroll(f, p, B)),
    EFFECT(slideIn(f, p, L)),
    EFFECT(slideIn(f, p, R)),
    EFFECT(slideIn(f, p, T)),
    EFFECT(slideIn(f, p, B)),
    EFFECT(shrinkTo(f, p, TL)),
    EFFECT(shrinkTo(f, p, TR)),
    // 71 - 80
    EFFECT(shrinkTo(f, p, BL)),
    EFFECT(shrinkTo(f, p, BR)),
    EFFECT(shrinkTo(f, p, Place::Centre)),
    EFFECT(quartersWipe(f, p)),
    EFFECT(quartersExpand(f, p)),
    EFFECT(quartersSlide(f, p)),
    EFFECT(curvedWipe(f, p, L)),
    EFFECT(curvedWipe(f, p, R)),
    EFFECT(curvedWipe(f, p, T)),
    EFFECT(curvedWipe(f, p, B)),
    // 81 - 90
    EFFECT(curvedCornerWipe(f, p, TL)),
    EFFECT(curvedCornerWipe(f, p, TR)),
    EFFECT(curvedCornerWipe(f, p, BL)),
    EFFECT(curvedCornerWipe(f, p, BR)),
    EFFECT(bands(f, p, kBarsInFromLeft)),
    EFFECT(bands(f, p, kBarsInFromRight)),
    EFFECT(bands(f, p, kBarsFromTop)),
    EFFECT(bands(f, p, kBarsFromBottom)),
    EFFECT(bands(f, p, kBarsLeftThenRight)),
    EFFECT(bands(f, p, kBarsRightThenLeft)),
    // 91 - 100
    EFFECT(bands(f, p, kBarsTopThenBottom)),
    EFFECT(bands(f, p, kBarsBottomThenTop)),
    EFFECT(bands(f, p, kBarsFromBothSides)),
    EFFECT(bands(f, p, kBarsFromTopAndBottom)),
    EFFECT(shredded(f, p, Start, None)),
    EFFECT(shredded(f, p, End, None)),
    EFFECT(shredded(f, p, None, Start)),
    EFFECT(shredded(f, p, None, End)),
    EFFECT(shredded(f, p, Start, Start)),
    EFFECT(shredded(f, p, End, Start)),
    // 101 - 110
    EFFECT(shredded(f, p, Start, End)),
    EFFECT(shredded(f, p, End, End)),
    EFFECT(shredded(f, p, Start, Out)),
    EFFECT(shredded(f, p, End, Out)),
    EFFECT(shredded(f, p, Out, Start)),
    EFFECT(shredded(f, p, Out, End)),
    EFFECT(shredded(f, p, Out, Out)),
    EFFECT(shredded(f, p, In, In)),
    EFFECT(shredded(f, p, None, In)),
    EFFECT(shredded(f, p, In, None)),
    // 111 - 120
    EFFECT(shredded(f, p, None, Out)),
    EFFECT(shredded(f, p, Out, None)),
    EFFECT(expandingShapes(f, p, 0)),
    EFFECT(expandingTriangles(f, p)),
    EFFECT(expandingShapes(f, p, 2)),
    EFFECT(expandingShapes(f, p, 3)),
    EFFECT(circularWipe(f, p, true)),
    EFFECT(circularWipe(f, p, false)),
    EFFECT(bands(f, p, kCrisscrossWipeFromTopLeft)),
    EFFECT(bands(f, p, kCrisscrossWipeFromTopRight)),
    // 121 - 130
    EFFECT(bands(f, p, kCrisscrossWipeFromBottomLeft)),
    EFFECT(bands(f, p, kCrisscrossWipeFromBottomRight)),
    EFFECT(bands(f, p, kCrisscrossWipeBounceFromTopLeft)),
    EFFECT(bands(f, p, kCrisscrossWipeBounceFromTopRight)),
    EFFECT(bands(f, p, kCrisscrossWipeBounceFromBottomLeft)),
    EFFECT(bands(f, p, kCrisscrossWipeBounceFromBottomRight)),
    EFFECT(bands(f, p, kCrisscrossWipeFromLeftRightAndTop)),
    EFFECT(bands(f, p, kCrisscrossWipeFromLeftRightAndBottom)),
    EFFECT(bands(f, p, kCrisscrossWipeFromLeftTopAndBottom)),
    EFFECT(bands(f, p, kCrisscrossWipeFromTopLeftRightAndBottom)),
    // 131 - 140
    EFFECT(bands(f, p, kCrisscrossWipeFromRightTopAndBottom)),
    EFFECT(bands(f, p, kCrisscrossWipeFromBottomLeftTopRight)),
    EFFECT(softDiagonalWipe(f, p, TL)),
    EFFECT(softDiagonalWipe(f, p, TR)),
    EFFECT(softDiagonalWipe(f, p, BL)),
    EFFECT(softDiagonalWipe(f, p, BR)),
    EFFECT(diagonalSweep(f, p, true)),
    EFFECT(diagonalSweep(f, p, false)),
    EFFECT(sweep(f, p, true)),
    EFFECT(sweep(f, p, false)),
    // 141 - 150
    EFFECT(starburst(f, p, true)),
    EFFECT(starburst(f, p, false)),
    EFFECT(rotatingRectangle(f, p, true)),
    EFFECT(rotatingRectangle(f, p, false)),
    EFFECT(rotatingStar(f, p, true)),
    EFFECT(rotatingStar(f, p, false)),
    EFFECT(speckledWipe(f, p, L)),
    EFFECT(speckledWipe(f, p, R)),
    EFFECT(speckledWipe(f, p, T)),
    EFFECT(speckledWipe(f, p, B)),
    // 151 - 160
    EFFECT(push(f, p, L)),
    EFFECT(push(f, p, R)),
    EFFECT(push(f, p, T)),
    EFFECT(push(f, p, B)),
    EFFECT(pushAndSqueeze(f, p, L)),
    EFFECT(pushAndSqueeze(f, p, R)),
    EFFECT(pushAndSqueeze(f, p, T)),
    EFFECT(pushAndSqueeze(f, p, B)),
    EFFECT(blinds(f, p, true)),
    EFFECT(blinds(f, p, false)),
    // 161 - 162
    EFFECT(unevenBlinds(f, p, true)),
    EFFECT(unevenBlinds(f, p, false)),
};

#undef EFFECT

// RGB32 and premultiplied ARGB32 are the only formats the effects draw in.
bool isFrameFormat(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// Keeps the image's own format when it is one of the two; otherwise images with alpha go to
// premultiplied ARGB32 and the rest to RGB32.
QImage::Format frameFormat(const QImage& image) {
    if (isFrameFormat(image.format())) return image.format();
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

void render(TransitionEffect effect, const QImage& from, const QImage& to, double progress,
            QImage& out, QRgb background) {
    // The format follows the new picture, and the old one is converted to match, so both inputs
    // and out share one pixel layout.
    const QImage::Format format = frameFormat(to);
    const QImage target = to.format() == format ? to : to.convertToFormat(format);
    const int index = int(effect);
    // Both pictures must be non-null and of one size for an effect to run.
    const bool valid =
        index >= 1 && index <= kTransitionEffectCount && !from.isNull() && from.size() == to.size();
    // Clamps to [0, 1]: -0.2 gives 0 and 1.5 gives 1, and NaN fails progress > 0.
    const double p = progress > 0 ? std::min(progress, 1.0) : 0.0;  // NaN counts as 0
    // Checked before the p <= 0 case, so an invalid request shows the new picture even at progress
    // 0: effect 0 at progress 0 yields to.
    if (!valid || p >= 1.0 || to.isNull()) {
        out = target;
        return;
    }
    const QImage source = from.format() == format ? from : from.convertToFormat(format);
    // At p = 0 the old picture is shown unchanged, without calling an effect.
    if (p <= 0.0) {
        out = source;
        return;
    }
    // out is reallocated only when its size or format differs, so repeated calls for one
    // transition reuse its buffer.
    if (out.size() != target.size() || out.format() != format) out = QImage(target.size(), format);
    // The frame's pixels are stored as they are drawn: opaque, or premultiplied.
    const QRgb colour =
        format == QImage::Format_RGB32 ? (background | 0xff000000u) : qPremultiply(background);
    // colour matches the pixel storage: for RGB32 its alpha is forced to 0xff, so 0x00123456
    // becomes 0xff123456; otherwise it is premultiplied, so 0x80ff0000 becomes about 0x80800000.
    const effects::Frame frame(source, target, out, colour);
    // index - 1 is in range because valid required 1 ≤ index ≤ kTransitionEffectCount.
    kEffects[std::size_t(index - 1)](frame, p);
}

}  // namespace

void renderTransition(TransitionEffect effect, const QImage& from, const QImage& to,
                      double progress, QImage& out, QRgb background) {
    // When out is also an input, the result goes into a separate image and is assigned to out only
    // after render has returned, so out is not written or reallocated while render still uses from
    // and to.
    if (&out == &from || &out == &to) {
        QImage frame;
        render(effect, from, to, progress, frame, background);
        out = frame;
        return;
    }
    render(effect, from, to, progress, out, background);
}

}  // namespace platform
