/*
 * GoogleTest suite for platform::renderTransition over every TransitionEffect. Parameterised
 * EveryEffect tests check, per effect, the ends of progress, clamping, reuse of the output image,
 * odd sizes and premultiplied alpha. Plain tests check names, distinct middle frames, fall-backs,
 * aliasing, format conversion, where sampled pixels come from, one-way switching of scattered
 * effects, and that random patterns repeat. The pictures from Pictures.h differ at every pixel, so
 * comparing a frame pixel with either picture tells which one shows. The last test renders flat
 * red to flat blue, turns each pixel into a share of blue, and compares thirds, edges, lines or
 * turned shapes with a Meaning listed for each effect.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Pictures.h"
#include "platform/effects/TransitionEffect.h"

using platform::renderTransition;
using platform::TransitionEffect;

namespace {

// Frame size shared by most tests. The probe points, the thirds and the edge bands are chosen for
// 160 by 120. Both sides are under 256, so red and green name each pixel of the test pictures
// uniquely.
constexpr int kW = 160;
constexpr int kH = 120;

// Renders into a fresh empty image, so each call allocates its own frame; used wherever reuse of
// the output is not under test.
QImage frameOf(TransitionEffect e, const QImage& from, const QImage& to, double p) {
    QImage out;
    renderTransition(e, from, to, p, out);
    return out;
}

// Hashes width * 4 bytes per row, which covers the pixels of a 32-bit frame and leaves out any
// bytes behind them on a scan line.
QByteArray digest(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                    qsizetype(image.width()) * 4));
    }
    return hash.result();
}

// Casts any int, including out-of-range numbers, so the naming of unknown effects can be tested.
std::string nameOf(int e) { return platform::transitionEffectName(TransitionEffect(e)); }

// The parameter is the effect number; each test gets freshly built from and to pictures of the
// shared frame size.
class EveryEffect : public testing::TestWithParam<int> {
protected:
    TransitionEffect effect() const { return TransitionEffect(GetParam()); }
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
};

// Names each parameterised instance after its effect. GoogleTest needs these names to be distinct,
// which NamesAreTheDesignedOnes also checks.
std::string paramName(const testing::TestParamInfo<int>& info) { return nameOf(info.param); }

}  // namespace

// Progress 0 must give the first picture exactly and 1 the last, with values outside 0..1 clamped.
// Any of the three middle moments must match neither picture.
TEST_P(EveryEffect, StartsOnFirstPictureEndsOnLastAndShowsSomethingElseBetween) {
    EXPECT_EQ(frameOf(effect(), from, to, 0.0), from);
    EXPECT_EQ(frameOf(effect(), from, to, 1.0), to);
    EXPECT_EQ(frameOf(effect(), from, to, -3.0), from);  // clamped
    // Progress above 1 clamps to the last picture.
    EXPECT_EQ(frameOf(effect(), from, to, 7.0), to);
    for (const double p : {0.25, 0.5, 0.75}) {
        const QImage mid = frameOf(effect(), from, to, p);
        ASSERT_EQ(mid.size(), from.size());
        ASSERT_EQ(mid.format(), QImage::Format_RGB32);
        EXPECT_NE(mid, from) << "at " << p;
        EXPECT_NE(mid, to) << "at " << p;
    }
}

// Rendering at 0.6 into the same image must keep its pixel buffer, and rendering 0.3 again must
// repeat the first frame, so no state carries from one call to the next.
TEST_P(EveryEffect, SameFrameEveryTimeAndIntoAReusedImage) {
    QImage out;
    renderTransition(effect(), from, to, 0.3, out);
    // A deep copy keeps out the only owner of its buffer. A shared copy would make the next render
    // detach, so the buffer address would change.
    const QImage first = out.copy();
    const uchar* bits = out.constBits();
    renderTransition(effect(), from, to, 0.6, out);
    EXPECT_EQ(out.constBits(), bits) << "the frame image is reused";
    renderTransition(effect(), from, to, 0.3, out);
    EXPECT_EQ(out, first);
}

// Covers 1x1, single rows and columns, and odd sizes. Only the two ends are compared exactly;
// middle frames are checked just for size.
TEST_P(EveryEffect, TinyAndOddSizesHaveTheirEnds) {
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(7, 5), QSize(2, 9), QSize(1, 40),
                             QSize(40, 1), QSize(97, 31)}) {
        const QImage a = firstPicture(size.width(), size.height());
        const QImage b = secondPicture(size.width(), size.height());
        for (const double p : {0.0, 0.01, 0.37, 0.5, 0.99, 1.0}) {
            const QImage out = frameOf(effect(), a, b, p);
            ASSERT_EQ(out.size(), size);
            if (p == 0.0) {
                EXPECT_EQ(out, a) << size.width() << "x" << size.height();
            }
            if (p == 1.0) {
                EXPECT_EQ(out, b) << size.width() << "x" << size.height();
            }
        }
    }
}

TEST_P(EveryEffect, PremultipliedPicturesWithAlpha) {
    QImage a = firstPicture(kW, kH, QImage::Format_ARGB32_Premultiplied);
    QImage b = secondPicture(kW, kH, QImage::Format_ARGB32_Premultiplied);
    // Every pixel becomes zero, so only the last picture carries content, and the frame must stay
    // within premultiplied limits while mixing toward it.
    a.fill(qRgba(0, 0, 0, 0));  // a transparent first picture
    const QImage mid = frameOf(effect(), a, b, 0.5);
    EXPECT_EQ(mid.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(frameOf(effect(), a, b, 1.0), b);
    // Premultiplied pixels never carry a colour brighter than their alpha.
    for (int y = 0; y < kH; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mid.constScanLine(y));
        for (int x = 0; x < kW; ++x) {
            const QRgb c = row[x];
            ASSERT_LE(std::max({qRed(c), qGreen(c), qBlue(c)}), qAlpha(c)) << x << "," << y;
        }
    }
}

// Range stops before its end, so effects 1 through kTransitionEffectCount are run. Effect 0 is
// left out because it jumps straight to the last picture.
INSTANTIATE_TEST_SUITE_P(Transitions, EveryEffect,
                         testing::Range(1, platform::kTransitionEffectCount + 1), paramName);

// Names are fixed strings. 0 is named, numbers outside 0..162 give an empty name, and the last
// effect's number equals the count. The set size shows that all names from 1 up are distinct.
TEST(TransitionEffects, NamesAreTheDesignedOnes) {
    EXPECT_EQ(nameOf(0), "iettNone");
    EXPECT_EQ(nameOf(platform::iettCrossDissolve), "iettCrossDissolve");
    EXPECT_EQ(nameOf(2), "iettFadeOut");
    EXPECT_EQ(nameOf(113), "iettExpandingRectangles");
    EXPECT_EQ(nameOf(162), "iettUnevenBlindsFromRight");
    EXPECT_EQ(nameOf(163), "");
    EXPECT_EQ(nameOf(-1), "");
    EXPECT_EQ(platform::iettUnevenBlindsFromRight, platform::kTransitionEffectCount);
    std::set<std::string> names;
    for (int e = 1; e <= platform::kTransitionEffectCount; ++e) {
        EXPECT_EQ(nameOf(e).rfind("iett", 0), 0u) << e;
        names.insert(nameOf(e));
    }
    EXPECT_EQ(names.size(), std::size_t(platform::kTransitionEffectCount));
}

// Each effect's key is the pair of digests at 0.5 and 0.37. A clash names the earlier effect
// through the stored number.
TEST(TransitionEffects, NoTwoEffectsDrawTheSameMiddleFrames) {
    // Half way a clock sweep rightly matches a wipe; a second moment tells them apart.
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    std::map<QByteArray, int> seen;
    for (int e = 1; e <= platform::kTransitionEffectCount; ++e) {
        const QByteArray frames = digest(frameOf(TransitionEffect(e), from, to, 0.5)) +
                                  digest(frameOf(TransitionEffect(e), from, to, 0.37));
        // emplace inserts nothing when the key is already there and returns the earlier entry,
        // whose effect number is then reported.
        const auto [it, fresh] = seen.emplace(frames, e);
        EXPECT_TRUE(fresh) << nameOf(e) << " draws the frames of " << nameOf(it->second);
    }
}

// The no-effect value, an unknown number, pictures of different height and a null first picture
// all give the last picture. Two null pictures give a null frame.
TEST(TransitionEffects, NoEffectOrUnmatchedPicturesGiveTheLastPicture) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    EXPECT_EQ(frameOf(platform::iettNone, from, to, 0.5), to);
    EXPECT_EQ(frameOf(TransitionEffect(163), from, to, 0.5), to);
    EXPECT_EQ(frameOf(platform::iettCrossDissolve, firstPicture(kW, kH - 1), to, 0.5), to);
    EXPECT_EQ(frameOf(platform::iettCrossDissolve, QImage(), to, 0.5), to);
    EXPECT_TRUE(frameOf(platform::iettCrossDissolve, QImage(), QImage(), 0.5).isNull());
}

// The output image may be the same object as either input, and the frame must match one rendered
// into a separate image.
TEST(TransitionEffects, OutputMayBeOneOfThePictures) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    const QImage expected = frameOf(platform::iettPushLeftAndSlideOut, from, to, 0.4);
    // a shares its data with from until it is written, so the check on from at the end shows that
    // rendering into a did not change the shared pixels.
    QImage a = from;
    renderTransition(platform::iettPushLeftAndSlideOut, a, to, 0.4, a);
    EXPECT_EQ(a, expected);
    QImage b = to;
    renderTransition(platform::iettPushLeftAndSlideOut, from, b, 0.4, b);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(from, firstPicture(kW, kH));  // a shared copy is left alone
}

// RGB888 and ARGB32 inputs are converted before rendering. Once flattened to RGB32, the frame
// equals one rendered from RGB32 inputs, because the test pictures are fully opaque.
TEST(TransitionEffects, OtherFormatsAreConverted) {
    const QImage from = firstPicture(kW, kH).convertToFormat(QImage::Format_RGB888);
    const QImage to = secondPicture(kW, kH).convertToFormat(QImage::Format_ARGB32);
    const QImage expected = frameOf(platform::iettCircularWipeFromCenter, firstPicture(kW, kH),
                                    secondPicture(kW, kH), 0.5);
    const QImage out = frameOf(platform::iettCircularWipeFromCenter, from, to, 0.5);
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);  // the last picture has alpha
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), expected);
}

// Each channel mixes linearly. At 0.5, red (0+200)/2 = 100, green 100/2 = 50, blue (255+55)/2 =
// 155. At 0.25, red 0.25*200 = 50, green 100 - 25 = 75, blue 255 - 0.25*200 = 205.
TEST(TransitionEffects, CrossDissolveMixesEvenly) {
    QImage from(4, 4, QImage::Format_RGB32);
    QImage to(4, 4, QImage::Format_RGB32);
    from.fill(qRgb(0, 100, 255));
    to.fill(qRgb(200, 0, 55));
    const QImage mid = frameOf(platform::iettCrossDissolve, from, to, 0.5);
    EXPECT_EQ(mid.pixel(2, 1), qRgb(100, 50, 155));
    const QImage quarter = frameOf(platform::iettCrossDissolve, from, to, 0.25);
    EXPECT_EQ(quarter.pixel(0, 3), qRgb(50, 75, 205));
}

TEST(TransitionEffects, FadesPassThroughTheBackground) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    const QRgb grey = qRgb(0x50, 0x50, 0x50);
    struct Case {
        TransitionEffect effect;
        double turn;
    };
    for (const Case c : {Case{platform::iettFadeOut, 0.75}, Case{platform::iettFadeIn, 0.25},
                         Case{platform::iettFadeOutIn, 0.5}}) {
        QImage out;
        renderTransition(c.effect, from, to, c.turn, out, grey);
        QImage expected(kW, kH, QImage::Format_RGB32);
        expected.fill(grey);
        EXPECT_EQ(out, expected) << nameOf(c.effect);
        // Before the turn the first picture shows through, after it the last.
        renderTransition(c.effect, from, to, c.turn / 2, out, grey);
        // At (0,0) the first picture's blue is 0 and the last picture's is 160. Before the turn
        // the frame's blue must stay below the 0x50 background, and after it must rise above.
        EXPECT_EQ(qBlue(out.pixel(0, 0)) > 0x50, qBlue(from.pixel(0, 0)) > 0x50)
            << nameOf(c.effect);
        renderTransition(c.effect, from, to, (1 + c.turn) / 2, out, grey);
        EXPECT_EQ(qBlue(out.pixel(0, 0)) > 0x50, qBlue(to.pixel(0, 0)) > 0x50) << nameOf(c.effect);
    }
}

// Where a pixel of a middle frame comes from, for effects whose geometry is plain.
struct Probe {
    TransitionEffect effect;
    double progress;
    // A point of the frame, read at the given progress.
    QPoint at;
    bool fromLast;  // which picture
    QPoint source;  // and where in it
};

// For example, MoveLeftRight1 at 0.5 shows the first picture's (20,60) at (100,60), shifted right
// by half of kW. At (20,60), already uncovered, it shows the last picture.
TEST(TransitionEffects, PixelsComeFromWhereTheNameSays) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    using namespace platform;
    const Probe probes[] = {
        {iettLeftRight1, 0.5, {10, 60}, true, {10, 60}},
        {iettLeftRight1, 0.5, {150, 60}, false, {150, 60}},
        {iettRightLeft1, 0.5, {10, 60}, false, {10, 60}},
        {iettUpDown1, 0.5, {80, 10}, true, {80, 10}},
        {iettDownUp1, 0.5, {80, 10}, false, {80, 10}},
        {iettFromBottomRight, 0.5, {150, 110}, true, {150, 110}},
        {iettFromBottomRight, 0.5, {150, 10}, false, {150, 10}},
        {iettMoveLeftRight1, 0.5, {100, 60}, false, {20, 60}},
        {iettMoveLeftRight1, 0.5, {20, 60}, true, {20, 60}},
        {iettMoveDownUp1, 0.5, {30, 10}, false, {30, 70}},
        {iettSlideInFromLeft, 0.5, {10, 60}, true, {90, 60}},
        {iettSlideInFromLeft, 0.5, {100, 60}, false, {100, 60}},
        {iettSlideInFromBottom, 0.25, {40, 100}, true, {40, 10}},
        {iettPushLeftAndSlideOut, 0.5, {10, 60}, false, {90, 60}},
        {iettPushLeftAndSlideOut, 0.5, {100, 60}, true, {20, 60}},
        {iettPushUpAndSlideOut, 0.5, {5, 100}, true, {5, 40}},
        {iettPushAndSqueezeRight, 0.5, {10, 30}, true, {90, 30}},
        {iettPushAndSqueezeRight, 0.5, {100, 30}, false, {40, 30}},
        {iettShrinkToTopLeft, 0.5, {20, 20}, false, {40, 40}},
        {iettShrinkToTopLeft, 0.5, {120, 20}, true, {120, 20}},
        {iettShrinkToCenter, 0.5, {80, 60}, false, {80, 60}},
        {iettShrinkToCenter, 0.5, {5, 5}, true, {5, 5}},
        {iettExpandFromLeft, 0.5, {20, 60}, true, {40, 60}},
        {iettExpandFromLeft, 0.5, {120, 60}, false, {120, 60}},
        {iettExpandFromBottomRight, 0.5, {120, 90}, true, {80, 60}},
        {iettCenterZoom1, 0.5, {80, 60}, true, {80, 60}},
        {iettCenterZoom1, 0.5, {5, 5}, false, {5, 5}},
        {iettExpandOutFromHorizon, 0.5, {70, 60}, true, {70, 60}},
        {iettExpandOutFromHorizon, 0.5, {70, 5}, false, {70, 5}},
        {iettCircularWipeFromCenter, 0.5, {80, 60}, true, {80, 60}},
        {iettCircularWipeFromCenter, 0.5, {1, 1}, false, {1, 1}},
        {iettCircularWipeToCenter, 0.5, {80, 60}, false, {80, 60}},
        {iettCircularWipeToCenter, 0.5, {1, 1}, true, {1, 1}},
        {iettWipeInFromSides, 0.5, {5, 60}, true, {5, 60}},
        {iettWipeInFromSides, 0.5, {80, 60}, false, {80, 60}},
        {iettWipeFromHorizon, 0.5, {80, 60}, true, {80, 60}},
        {iettWipeFromHorizon, 0.5, {80, 2}, false, {80, 2}},
        {iettQuartersWipeInToCenter, 0.5, {2, 2}, true, {2, 2}},
        {iettQuartersWipeInToCenter, 0.5, {80, 60}, false, {80, 60}},
        {iettCenter1, 0.5, {80, 60}, true, {80, 60}},
        {iettCenter1, 0.5, {80, 2}, false, {80, 2}},
        {iettCenter2, 0.5, {80, 2}, true, {80, 2}},
        {iettCenter2, 0.5, {2, 2}, false, {2, 2}},
        {iettSweepClockwise, 0.25, {120, 20}, true, {120, 20}},
        {iettSweepClockwise, 0.25, {40, 20}, false, {40, 20}},
        {iettSweepCounterClockwise, 0.25, {40, 20}, true, {40, 20}},
        {iettSweepCounterClockwise, 0.25, {120, 20}, false, {120, 20}},
        {iettWipeFromTopLeft, 0.5, {10, 10}, true, {10, 10}},
        {iettWipeFromTopLeft, 0.5, {150, 110}, false, {150, 110}},
        {iettHorizontalBlinds, 0.5, {50, 0}, true, {50, 0}},
        {iettHorizontalBlinds, 0.5, {50, 9}, false, {50, 9}},
    };
    // Red and green identify a source pixel, so a match within the 3x3 neighbourhood of the
    // expected source pins where the frame pixel was sampled.
    for (const Probe& probe : probes) {
        const QImage mid = frameOf(probe.effect, from, to, probe.progress);
        const QImage& picture = probe.fromLast ? to : from;
        // Stretched pictures may sample a neighbour of the exact source point.
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                found =
                    found || mid.pixel(probe.at) == picture.pixel(probe.source + QPoint(dx, dy));
            }
        }
        EXPECT_TRUE(found) << nameOf(probe.effect) << " at " << probe.at.x() << "," << probe.at.y();
    }
}

namespace {

// Pixels of the frame that show the last picture (the pictures differ at every pixel).
std::vector<bool> switched(const QImage& frame, const QImage& to) {
    std::vector<bool> on;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) on.push_back(frame.pixel(x, y) == to.pixel(x, y));
    }
    return on;
}

}  // namespace

// Over 19 moments from 0.05 to 0.95, a pixel that has switched to the last picture must stay
// switched. Every other pixel must still equal the first picture, so no blend or third colour
// appears.
TEST(TransitionEffects, ScatteredEffectsSwitchEachPixelOnceForGood) {
    using namespace platform;
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    std::vector<int> scattered = {iettRandomPoints,
                                  iettRandomBoxes,
                                  iettBarsInFromLeft,
                                  iettBarsTopThenBottom,
                                  iettCrisscrossWipeFromLeftTopAndBottom,
                                  iettUnevenBlindsFromRight};
    // Adds every effect numbered in these inclusive ranges, so the test follows the order of the
    // enum.
    for (int e = iettShreddedFromLeft; e <= iettShreddedOutFromVerticalCenter; ++e)
        scattered.push_back(e);
    for (int e = iettSpeckledWipeFromLeft; e <= iettSpeckledWipeFromBottom; ++e)
        scattered.push_back(e);
    for (const int e : scattered) {
        std::vector<bool> before(std::size_t(kW * kH), false);
        for (int step = 1; step < 20; ++step) {
            const QImage frame = frameOf(TransitionEffect(e), from, to, step / 20.0);
            const std::vector<bool> now = switched(frame, to);
            for (std::size_t i = 0; i < now.size(); ++i) {
                ASSERT_TRUE(now[i] || !before[i])
                    << nameOf(e) << " pixel " << i << " step " << step;
                // Nothing but the two pictures shows.
                ASSERT_TRUE(now[i] || frame.pixel(int(i) % kW, int(i) / kW) ==
                                          from.pixel(int(i) % kW, int(i) / kW));
            }
            before = now;
        }
    }
}

// 203 by 101 is a size no other test uses, so the threads start on a pattern not yet made. Even
// slots draw SpeckledWipeFromTop and odd slots RandomPoints, and each slot must equal slot 0 or 1
// of its kind.
TEST(TransitionEffects, RandomPatternsDependOnlyOnTheSize) {
    using namespace platform;
    const QImage from = firstPicture(203, 101);
    const QImage to = secondPicture(203, 101);
    // Several threads make the pattern of a new size at once; all draw the same frames.
    std::vector<QImage> frames(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // i is captured by value so each thread writes only its own slot. frames is sized before
        // any thread starts, so the slots never move.
        threads.emplace_back([&, i] {
            renderTransition(i % 2 ? iettRandomPoints : iettSpeckledWipeFromTop, from, to, 0.5,
                             frames[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i % 2]) << i;
    // After other sizes have pushed it out of the cache, the pattern comes back the same.
    for (int w = 10; w < 16; ++w) {
        // Six further sizes, widths 10 to 15 at height 9, each bring a pattern of their own.
        frameOf(iettRandomPoints, firstPicture(w, 9), secondPicture(w, 9), 0.5);
    }
    EXPECT_EQ(frameOf(iettRandomPoints, from, to, 0.5), frames[1]);
    // About half of the pixels have switched half way.
    const std::vector<bool> on = switched(frames[1], to);
    const auto count = std::count(on.begin(), on.end(), true);
    // Half way, the share of switched pixels must lie within 0.47..0.53.
    EXPECT_NEAR(double(count) / double(on.size()), 0.5, 0.03);
}

namespace {

// Where the last picture shows first along one axis of a middle frame.
enum class Along {
    Any,     // not told by the name
    Even,    // neither end before the other
    Start,   // from the left or top
    End,     // from the right or bottom
    Middle,  // out from the centre line
    Ends,    // from both ends in to the centre line
};

using Side = int;  // a set of frame sides
// Single bits, so a set of sides is built with | and tested with &.
constexpr Side kLeft = 1, kRight = 2, kTop = 4, kBottom = 8;

// The order matters: check() requires a real middle frame for every look up to Turning, and the
// three flat-colour looks after it are exempt.
enum class Look {
    Edges,            // as the two axes say
    Sides,            // the named sides ahead of the others
    RowsBothWays,     // rows come in, some from the left and some from the right
    ColumnsBothWays,  // columns come in, some from the top and some from the bottom
    Spread,           // over the whole frame, no side preferred
    CrossedCorners,   // from the bottom-left and top-right corners
    Turning,          // turning about the centre or a corner
    BothMixed,        // one even mix of both pictures
    FirstDimmed,      // the first picture alone, dimmed
    LastDimmed,       // the last picture alone, dimmed
};

// What an effect's middle frame must look like. Rows give look and axes by position; sides, turn
// and a different progress use designated initialisers.
struct Meaning {
    TransitionEffect effect;
    Look look;
    Along x = Along::Even;
    Along y = Along::Even;
    Side sides = 0;
    int turn = 0;  // +1 clockwise, -1 counter-clockwise
    // Rows whose progress is not set are checked at 0.4.
    double progress = 0.4;
};

// Pure red and pure blue, so the blue channel alone gives the share of the last picture, and red
// shows how much of the first remains.
constexpr QRgb kOld = qRgb(255, 0, 0);
constexpr QRgb kNew = qRgb(0, 0, 255);

// Share of the last picture in each pixel of a frame drawn from flat kOld to flat kNew.
struct Share {
    // Shares in row-major order, each 0 (first picture) to 1 (last picture).
    int w = 0;
    int h = 0;
    std::vector<double> v;
    double at(int x, int y) const { return v[std::size_t(y * w + x)]; }
    // Rounds to the nearest pixel and treats points outside the frame as not covered, so shapes
    // turned past an edge count as misses.
    bool in(double x, double y) const {
        const int ix = int(std::lround(x));
        const int iy = int(std::lround(y));
        return ix >= 0 && iy >= 0 && ix < w && iy < h && at(ix, iy) > 0.5;
    }
    // Mean share over a third of the frame: column c and row r, -1 for all.
    double mean(int c, int r) const {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if ((c < 0 || x * 3 / w == c) && (r < 0 || y * 3 / h == r)) {
                    sum += at(x, y);
                    ++n;
                }
            }
        }
        return sum / n;
    }
};

// Flat pictures make the blue channel equal the share: 0 or 1 where one picture shows, in between
// where the two are mixed.
Share shareOf(TransitionEffect e, double p) {
    QImage from(kW, kH, QImage::Format_RGB32);
    QImage to(kW, kH, QImage::Format_RGB32);
    from.fill(kOld);
    to.fill(kNew);
    const QImage frame = frameOf(e, from, to, p);
    Share s{kW, kH, {}};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) s.v.push_back(qBlue(frame.pixel(x, y)) / 255.0);
    }
    return s;
}

constexpr double kLead = 0.15;  // how far the leading part is ahead
constexpr double kLevel = 0.1;  // how close two balanced parts are

// Empty when the thirds a, m, b (start, middle, end) of one axis show `along`.
std::string checkAxis(const char* axis, Along along, double a, double m, double b) {
    bool ok = true;
    switch (along) {
        case Along::Any:
            break;
        case Along::Even:
            ok = std::abs(a - b) < kLevel;
            break;
        case Along::Start:
            ok = a > b + kLead;
            break;
        case Along::End:
            ok = b > a + kLead;
            break;
        case Along::Middle:
            ok = m > a + kLead && m > b + kLead && std::abs(a - b) < kLevel;
            break;
        case Along::Ends:
            ok = a > m + kLead && b > m + kLead && std::abs(a - b) < kLevel;
            break;
    }
    if (ok) return {};
    return std::string(axis) + " thirds " + std::to_string(a) + " " + std::to_string(m) + " " +
           std::to_string(b);
}

// Mean share over the outer twelfth of the frame at a side.
double edgeShare(const Share& s, Side side) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            const bool in = side == kLeft    ? x < s.w / 12
                            : side == kRight ? x >= s.w - s.w / 12
                            : side == kTop   ? y < s.h / 12
                                             : y >= s.h - s.h / 12;
            if (in) {
                sum += s.at(x, y);
                ++n;
            }
        }
    }
    return sum / n;
}

// Empty when the named sides show the last picture ahead of the others.
std::string checkSides(const Share& s, Side named) {
    double least = 1;
    double most = 0;
    std::string shares;
    for (const Side side : {kLeft, kRight, kTop, kBottom}) {
        const double e = edgeShare(s, side);
        shares += " " + std::to_string(e);
        if (named & side) {
            least = std::min(least, e);
        } else {
            most = std::max(most, e);
        }
    }
    // With every side named, each shows a fair part of the last picture.
    const bool ok = named == (kLeft | kRight | kTop | kBottom) ? least > 0.3 : least > most + kLead;
    return ok ? std::string() : "edge shares" + shares;
}

// Empty when rows (or columns) come in from both ends: some lead at one end, some at the other.
std::string checkBothWays(const Share& s, bool rows) {
    const int lines = rows ? s.h : s.w;
    const int length = rows ? s.w : s.h;
    int fromStart = 0;
    int fromEnd = 0;
    for (int line = 0; line < lines; ++line) {
        double a = 0;
        double b = 0;
        for (int i = 0; i < length / 3; ++i) {
            a += rows ? s.at(i, line) : s.at(line, i);
            b += rows ? s.at(length - 1 - i, line) : s.at(line, length - 1 - i);
        }
        // Dividing by the third's length turns the summed difference into a mean, so the 0.3
        // threshold does not depend on frame size.
        const double lead = (a - b) / (length / 3);
        fromStart += lead > 0.3;
        fromEnd += lead < -0.3;
    }
    if (fromStart >= lines / 5 && fromEnd >= lines / 5) return {};
    return "lines leading at each end: " + std::to_string(fromStart) + " " +
           std::to_string(fromEnd);
}

// Pixels newly switched between two close moments that the earlier shape, turned back a little
// about (cx, cy) against the direction `sign` (+1 clockwise on screen), already covered.
int turnedHits(const Share& early, const Share& late, int sign, double cx, double cy) {
    const double angle = -sign * 0.15;
    int hits = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (!(late.at(x, y) > 0.5) || early.at(x, y) > 0.5) continue;
            const double dx = x - cx;
            const double dy = y - cy;
            hits += early.in(cx + dx * std::cos(angle) - dy * std::sin(angle),
                             cy + dx * std::sin(angle) + dy * std::cos(angle));
        }
    }
    return hits;
}

// Empty when, over the course of `effect`, the new area turns about the centre the way `sign`
// says (+1 clockwise on screen).
std::string checkTurn(TransitionEffect effect, int sign) {
    int with = 0;
    int against = 0;
    for (const double p : {0.2, 0.3, 0.4, 0.5, 0.6, 0.7}) {
        const Share early = shareOf(effect, p);
        const Share late = shareOf(effect, p + 0.03);
        with += turnedHits(early, late, sign, (kW - 1) / 2.0, (kH - 1) / 2.0);
        against += turnedHits(early, late, -sign, (kW - 1) / 2.0, (kH - 1) / 2.0);
    }
    if (with > against + (with + against) / 10 + 40) return {};
    return "turns the wrong way: " + std::to_string(with) + " vs " + std::to_string(against);
}

// Empty when the middle frame of `m.effect` looks as `m` says.
std::string check(const Meaning& m) {
    const Share s = shareOf(m.effect, m.progress);
    const double total = s.mean(-1, -1);
    const double left = s.mean(0, -1), centreColumn = s.mean(1, -1), right = s.mean(2, -1);
    const double top = s.mean(-1, 0), centreRow = s.mean(-1, 1), bottom = s.mean(-1, 2);
    // Nearly all-first or all-last frames would pass some checks by accident, so looks up to
    // Turning reject a total below 0.02 or above 0.98.
    if (m.look <= Look::Turning && (total < 0.02 || total > 0.98))
        return "hardly a middle frame: " + std::to_string(total);
    switch (m.look) {
        case Look::Edges: {
            const std::string x = checkAxis("column", m.x, left, centreColumn, right);
            // The row check runs only when the column check passes, so one fault is reported at a
            // time.
            return x.empty() ? checkAxis("row", m.y, top, centreRow, bottom) : x;
        }
        case Look::Sides:
            return checkSides(s, m.sides);
        case Look::RowsBothWays:
            return checkBothWays(s, true);
        case Look::ColumnsBothWays:
            return checkBothWays(s, false);
        // Every ninth must hold both pictures, between 0.05 and 0.95. Left against right and top
        // against bottom must differ by less than kLevel.
        case Look::Spread:
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const double cell = s.mean(c, r);
                    if (cell < 0.05 || cell > 0.95)
                        return "a ninth not mixed: " + std::to_string(cell);
                }
            }
            if (std::abs(left - right) >= kLevel || std::abs(top - bottom) >= kLevel)
                return "a side preferred";
            return {};
        case Look::CrossedCorners: {
            // mean(0, 2) is the bottom-left ninth and mean(2, 0) the top-right. Both must lead the
            // top-left and bottom-right ninths by kLead.
            const double ahead = std::min(s.mean(0, 2), s.mean(2, 0));
            const double behind = std::max(s.mean(0, 0), s.mean(2, 2));
            return ahead > behind + kLead ? std::string() : "corners not crossed";
        }
        case Look::Turning:
            return checkTurn(m.effect, m.turn);
        // These looks need one colour over the whole frame. Red strictly between 0 and 255 means a
        // dimmed first picture, and blue strictly between means a dimmed last one. A
        // cross-dissolve at 0.4 gives roughly red 153 and blue 102, both partial, so it counts as
        // mixed.
        case Look::BothMixed:
        case Look::FirstDimmed:
        case Look::LastDimmed: {
            QImage from(kW, kH, QImage::Format_RGB32);
            QImage to(kW, kH, QImage::Format_RGB32);
            from.fill(kOld);
            to.fill(kNew);
            const QImage frame = frameOf(m.effect, from, to, m.progress);
            const QRgb c = frame.pixel(0, 0);
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    if (frame.pixel(x, y) != c) return "not one colour";
                }
            }
            const bool old = qRed(c) > 0 && qRed(c) < 255;
            const bool fresh = qBlue(c) > 0 && qBlue(c) < 255;
            const bool wanted = m.look == Look::BothMixed     ? old && fresh
                                : m.look == Look::FirstDimmed ? old && qBlue(c) == 0
                                                              : fresh && qRed(c) == 0;
            return wanted ? std::string() : "colour " + std::to_string(c);
        }
    }
    // Reached only for a look value outside the enum.
    return "unknown look";
}

}  // namespace

// One Meaning per effect. The static_assert ties the table length to the effect count, and the
// covered set catches an effect listed twice, so every effect is checked exactly once.
TEST(TransitionEffects, MiddleFramesShowWhatTheNameSays) {
    using namespace platform;
    using A = Along;
    using L = Look;
    const Meaning meanings[] = {
        {iettCrossDissolve, L::BothMixed},
        {iettFadeOut, L::FirstDimmed},
        {iettFadeIn, L::LastDimmed},
        {iettFadeOutIn, L::FirstDimmed},
        {iettLeftRight1, L::Edges, A::Start, A::Even},
        {iettLeftRight2, L::Edges, A::Start, A::Even},
        {iettRightLeft1, L::Edges, A::End, A::Even},
        {iettRightLeft2, L::Edges, A::End, A::Even},
        {iettUpDown1, L::Edges, A::Even, A::Start},
        {iettUpDown2, L::Edges, A::Even, A::Start},
        {iettDownUp1, L::Edges, A::Even, A::End},
        {iettDownUp2, L::Edges, A::Even, A::End},
        {iettFromUpLeft, L::Edges, A::Start, A::Start},
        {iettFromUpRight, L::Edges, A::End, A::Start},
        {iettFromBottomLeft, L::Edges, A::Start, A::End},
        {iettFromBottomRight, L::Edges, A::End, A::End},
        // The first picture moves off, uncovering the last where it was.
        {iettMoveLeftRight1, L::Edges, A::Start, A::Even},
        {iettMoveLeftRight2, L::Edges, A::Start, A::Even},
        {iettMoveRightLeft1, L::Edges, A::End, A::Even},
        {iettMoveRightLeft2, L::Edges, A::End, A::Even},
        {iettMoveUpDown1, L::Edges, A::Even, A::Start},
        {iettMoveUpDown2, L::Edges, A::Even, A::Start},
        {iettMoveDownUp1, L::Edges, A::Even, A::End},
        {iettMoveDownUp2, L::Edges, A::Even, A::End},
        {iettRandomPoints, L::Spread},
        {iettRandomBoxes, L::Spread},
        {iettCenter1, L::Edges, A::Middle, A::Middle},
        {iettCenter2, L::Edges, A::Middle, A::Middle},
        {iettCenterZoom1, L::Edges, A::Middle, A::Middle},
        {iettCenterZoom2, L::Edges, A::Middle, A::Middle},
        {iettExpandFromLeft, L::Edges, A::Start, A::Even},
        {iettExpandFromRight, L::Edges, A::End, A::Even},
        {iettExpandFromTop, L::Edges, A::Even, A::Start},
        {iettExpandFromBottom, L::Edges, A::Even, A::End},
        {iettExpandFromTopLeft, L::Edges, A::Start, A::Start},
        {iettExpandFromTopRight, L::Edges, A::End, A::Start},
        {iettExpandFromBottomLeft, L::Edges, A::Start, A::End},
        {iettExpandFromBottomRight, L::Edges, A::End, A::End},
        {iettExpandInFromLeft, L::Edges, A::Start, A::Even},
        {iettExpandInFromRight, L::Edges, A::End, A::Even},
        {iettExpandInFromTop, L::Edges, A::Even, A::Start},
        {iettExpandInFromBottom, L::Edges, A::Even, A::End},
        {iettExpandInToVerticalCenter, L::Edges, A::Ends, A::Even},
        {iettExpandInToHorizon, L::Edges, A::Even, A::Ends},
        {iettExpandInFromSides, L::Edges, A::Ends, A::Even},
        {iettExpandInFromTopAndBottom, L::Edges, A::Even, A::Ends},
        {iettExpandOutFromHorizon, L::Edges, A::Even, A::Middle},
        {iettExpandOutFromVerticalCenter, L::Edges, A::Middle, A::Even},
        {iettWipeFromTopLeft, L::Edges, A::Start, A::Start},
        {iettWipeFromTopRight, L::Edges, A::End, A::Start},
        {iettWipeFromBottomLeft, L::Edges, A::Start, A::End},
        {iettWipeFromBottomRight, L::Edges, A::End, A::End},
        {iettWipeInFromTopAndBottom, L::Edges, A::Even, A::Ends},
        {iettWipeFromHorizon, L::Edges, A::Even, A::Middle},
        {iettWipeInFromSides, L::Edges, A::Ends, A::Even},
        {iettWipeOutFromVerticalCenter, L::Edges, A::Middle, A::Even},
        {iettBuildUpFromLeft, L::Edges, A::Start, A::Even},
        {iettBuildUpFromRight, L::Edges, A::End, A::Even},
        {iettBuildUpFromTop, L::Edges, A::Even, A::Start},
        {iettBuildUpFromBottom, L::Edges, A::Even, A::End},
        {iettUnrollFromLeft, L::Edges, A::Start, A::Even},
        {iettUnrollFromRight, L::Edges, A::End, A::Even},
        {iettUnrollFromTop, L::Edges, A::Even, A::Start},
        {iettUnrollFromBottom, L::Edges, A::Even, A::End},
        {iettSlideInFromLeft, L::Edges, A::Start, A::Even},
        {iettSlideInFromRight, L::Edges, A::End, A::Even},
        {iettSlideInFromTop, L::Edges, A::Even, A::Start},
        {iettSlideInFromBottom, L::Edges, A::Even, A::End},
        // The first picture shrinks into a corner, uncovering the opposite one first.
        {iettShrinkToTopLeft, L::Edges, A::End, A::End},
        {iettShrinkToTopRight, L::Edges, A::Start, A::End},
        {iettShrinkToBottomLeft, L::Edges, A::End, A::Start},
        {iettShrinkToBottomRight, L::Edges, A::Start, A::Start},
        {iettShrinkToCenter, L::Edges, A::Ends, A::Ends},
        {iettQuartersWipeInToCenter, L::Edges, A::Ends, A::Ends},
        {iettQuartersExpandToCenter, L::Edges, A::Ends, A::Ends},
        {iettQuartersSlideInToCenter, L::Edges, A::Ends, A::Ends},
        {iettCurvedWipeFromLeft, L::Edges, A::Start, A::Even},
        {iettCurvedWipeFromRight, L::Edges, A::End, A::Even},
        {iettCurvedWipeFromTop, L::Edges, A::Even, A::Start},
        {iettCurvedWipeFromBottom, L::Edges, A::Even, A::End},
        {iettCurvedWipeFromTopLeft, L::Edges, A::Start, A::Start},
        {iettCurvedWipeFromTopRight, L::Edges, A::End, A::Start},
        {iettCurvedWipeFromBottomLeft, L::Edges, A::Start, A::End},
        {iettCurvedWipeFromBottomRight, L::Edges, A::End, A::End},
        {iettBarsInFromLeft, L::Edges, A::Start, A::Any},
        {iettBarsInFromRight, L::Edges, A::End, A::Any},
        {iettBarsFromTop, L::Edges, A::Any, A::Start},
        {iettBarsFromBottom, L::Edges, A::Any, A::End},
        {.effect = iettBarsLeftThenRight,
         .look = L::Edges,
         .x = A::Start,
         .y = A::Any,
         .progress = 0.3},
        {.effect = iettBarsRightThenLeft,
         .look = L::Edges,
         .x = A::End,
         .y = A::Any,
         .progress = 0.3},
        {.effect = iettBarsTopThenBottom,
         .look = L::Edges,
         .x = A::Any,
         .y = A::Start,
         .progress = 0.3},
        {.effect = iettBarsBottomThenTop,
         .look = L::Edges,
         .x = A::Any,
         .y = A::End,
         .progress = 0.3},
        {iettBarsFromBothSides, L::RowsBothWays},
        {iettBarsFromTopAndBottom, L::ColumnsBothWays},
        {iettShreddedFromLeft, L::Edges, A::Start, A::Even},
        {iettShreddedFromRight, L::Edges, A::End, A::Even},
        {iettShreddedFromTop, L::Edges, A::Even, A::Start},
        {iettShreddedFromBottom, L::Edges, A::Even, A::End},
        {iettShreddedFromTopAndLeft, L::Edges, A::Start, A::Start},
        {iettShreddedFromTopAndRight, L::Edges, A::End, A::Start},
        {iettShreddedFromBottomAndLeft, L::Edges, A::Start, A::End},
        {iettShreddedFromBottomAndRight, L::Edges, A::End, A::End},
        {iettShreddedFromHorizonAndLeft, L::Edges, A::Start, A::Middle},
        {iettShreddedFromHorizonAndRight, L::Edges, A::End, A::Middle},
        {iettShreddedFromTopAndVerticalCenter, L::Edges, A::Middle, A::Start},
        {iettShreddedFromBottomAndVerticalCenter, L::Edges, A::Middle, A::End},
        {iettShreddedFromCenter, L::Edges, A::Middle, A::Middle},
        {iettShreddedToCenter, L::Edges, A::Ends, A::Ends},
        {iettShreddedInToHorizon, L::Edges, A::Even, A::Ends},
        {iettShreddedInToVerticalCenter, L::Edges, A::Ends, A::Even},
        {iettShreddedOutFromHorizon, L::Edges, A::Even, A::Middle},
        {iettShreddedOutFromVerticalCenter, L::Edges, A::Middle, A::Even},
        {iettExpandingRectangles, L::Spread},
        {iettExpandingTriangles, L::Spread},
        {iettExpandingCircles, L::Spread},
        {iettExpandingDiamonds, L::Spread},
        {iettCircularWipeFromCenter, L::Edges, A::Middle, A::Middle},
        {iettCircularWipeToCenter, L::Edges, A::Ends, A::Ends},
        {iettCrisscrossWipeFromTopLeft, L::Edges, A::Start, A::Start},
        {iettCrisscrossWipeFromTopRight, L::Edges, A::End, A::Start},
        {iettCrisscrossWipeFromBottomLeft, L::Edges, A::Start, A::End},
        {iettCrisscrossWipeFromBottomRight, L::Edges, A::End, A::End},
        {iettCrisscrossWipeBounceFromTopLeft, L::Edges, A::Start, A::Start},
        {iettCrisscrossWipeBounceFromTopRight, L::Edges, A::End, A::Start},
        {iettCrisscrossWipeBounceFromBottomLeft, L::Edges, A::Start, A::End},
        {iettCrisscrossWipeBounceFromBottomRight, L::Edges, A::End, A::End},
        {.effect = iettCrisscrossWipeFromLeftRightAndTop,
         .look = L::Sides,
         .sides = kLeft | kRight | kTop},
        {.effect = iettCrisscrossWipeFromLeftRightAndBottom,
         .look = L::Sides,
         .sides = kLeft | kRight | kBottom},
        {.effect = iettCrisscrossWipeFromLeftTopAndBottom,
         .look = L::Sides,
         .sides = kLeft | kTop | kBottom,
         .progress = 0.3},
        {.effect = iettCrisscrossWipeFromTopLeftRightAndBottom,
         .look = L::Sides,
         .sides = kLeft | kRight | kTop | kBottom},
        {.effect = iettCrisscrossWipeFromRightTopAndBottom,
         .look = L::Sides,
         .sides = kRight | kTop | kBottom,
         .progress = 0.3},
        {iettCrisscrossWipeFromBottomLeftTopRight, L::CrossedCorners},
        {iettWipeDiagonalFromTopLeft, L::Edges, A::Start, A::Start},
        {iettWipeDiagonalFromTopRight, L::Edges, A::End, A::Start},
        {iettWipeDiagonalFromBottomLeft, L::Edges, A::Start, A::End},
        {iettWipeDiagonalFromBottomRight, L::Edges, A::End, A::End},
        {.effect = iettDiagonalSweepClockwise, .look = L::Turning, .turn = 1},
        {.effect = iettDiagonalSweepCounterClockwise, .look = L::Turning, .turn = -1},
        {.effect = iettSweepClockwise, .look = L::Turning, .turn = 1},
        {.effect = iettSweepCounterClockwise, .look = L::Turning, .turn = -1},
        {.effect = iettStarburstClockwiseFromCenter, .look = L::Turning, .turn = 1},
        {.effect = iettStarburstCounterClockwiseFromCenter, .look = L::Turning, .turn = -1},
        {.effect = iettRotationalRectangle, .look = L::Turning, .turn = 1},
        {.effect = iettRotationalRectangleCounterClockwise, .look = L::Turning, .turn = -1},
        {.effect = iettRotationalStar, .look = L::Turning, .turn = 1},
        {.effect = iettRotationalStarCounterClockwise, .look = L::Turning, .turn = -1},
        {iettSpeckledWipeFromLeft, L::Edges, A::Start, A::Even},
        {iettSpeckledWipeFromRight, L::Edges, A::End, A::Even},
        {iettSpeckledWipeFromTop, L::Edges, A::Even, A::Start},
        {iettSpeckledWipeFromBottom, L::Edges, A::Even, A::End},
        // Pushed one way, the last picture comes in from the other side.
        {iettPushLeftAndSlideOut, L::Edges, A::End, A::Even},
        {iettPushRightAndSlideOut, L::Edges, A::Start, A::Even},
        {iettPushUpAndSlideOut, L::Edges, A::Even, A::End},
        {iettPushDownAndSlideOut, L::Edges, A::Even, A::Start},
        {iettPushAndSqueezeLeft, L::Edges, A::End, A::Even},
        {iettPushAndSqueezeRight, L::Edges, A::Start, A::Even},
        {iettPushAndSqueezeUp, L::Edges, A::Even, A::End},
        {iettPushAndSqueezeDown, L::Edges, A::Even, A::Start},
        {iettHorizontalBlinds, L::Spread},
        {iettVerticalBlinds, L::Spread},
        {iettUnevenBlindsFromLeft, L::Edges, A::Start, A::Even},
        {iettUnevenBlindsFromRight, L::Edges, A::End, A::Even},
    };
    // A table shorter or longer than the enum fails at compile time.
    static_assert(std::size(meanings) == std::size_t(kTransitionEffectCount));
    std::set<int> covered;
    for (const Meaning& m : meanings) {
        covered.insert(m.effect);
        const std::string fault = check(m);
        EXPECT_TRUE(fault.empty()) << nameOf(m.effect) << ": " << fault;
    }
    // Equal length plus equal set size means no effect is missing and none is repeated.
    EXPECT_EQ(covered.size(), std::size_t(kTransitionEffectCount)) << "an effect is listed twice";
}
