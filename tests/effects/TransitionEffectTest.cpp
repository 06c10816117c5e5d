#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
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

constexpr int kW = 160;
constexpr int kH = 120;

QImage frameOf(TransitionEffect e, const QImage& from, const QImage& to, double p) {
    QImage out;
    renderTransition(e, from, to, p, out);
    return out;
}

QByteArray digest(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                    qsizetype(image.width()) * 4));
    }
    return hash.result();
}

std::string nameOf(int e) { return platform::transitionEffectName(TransitionEffect(e)); }

class EveryEffect : public testing::TestWithParam<int> {
protected:
    TransitionEffect effect() const { return TransitionEffect(GetParam()); }
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
};

std::string paramName(const testing::TestParamInfo<int>& info) { return nameOf(info.param); }

}  // namespace

TEST_P(EveryEffect, StartsOnFirstPictureEndsOnLastAndShowsSomethingElseBetween) {
    EXPECT_EQ(frameOf(effect(), from, to, 0.0), from);
    EXPECT_EQ(frameOf(effect(), from, to, 1.0), to);
    EXPECT_EQ(frameOf(effect(), from, to, -3.0), from);  // clamped
    EXPECT_EQ(frameOf(effect(), from, to, 7.0), to);
    for (const double p : {0.25, 0.5, 0.75}) {
        const QImage mid = frameOf(effect(), from, to, p);
        ASSERT_EQ(mid.size(), from.size());
        ASSERT_EQ(mid.format(), QImage::Format_RGB32);
        EXPECT_NE(mid, from) << "at " << p;
        EXPECT_NE(mid, to) << "at " << p;
    }
}

TEST_P(EveryEffect, SameFrameEveryTimeAndIntoAReusedImage) {
    QImage out;
    renderTransition(effect(), from, to, 0.3, out);
    const QImage first = out.copy();
    const uchar* bits = out.constBits();
    renderTransition(effect(), from, to, 0.6, out);
    EXPECT_EQ(out.constBits(), bits) << "the frame image is reused";
    renderTransition(effect(), from, to, 0.3, out);
    EXPECT_EQ(out, first);
}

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

INSTANTIATE_TEST_SUITE_P(Transitions, EveryEffect,
                         testing::Range(1, platform::kTransitionEffectCount + 1), paramName);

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

TEST(TransitionEffects, NoTwoEffectsDrawTheSameMiddleFrames) {
    // Half way a clock sweep rightly matches a wipe; a second moment tells them apart.
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    std::map<QByteArray, int> seen;
    for (int e = 1; e <= platform::kTransitionEffectCount; ++e) {
        const QByteArray frames = digest(frameOf(TransitionEffect(e), from, to, 0.5)) +
                                  digest(frameOf(TransitionEffect(e), from, to, 0.37));
        const auto [it, fresh] = seen.emplace(frames, e);
        EXPECT_TRUE(fresh) << nameOf(e) << " draws the frames of " << nameOf(it->second);
    }
}

TEST(TransitionEffects, NoEffectOrUnmatchedPicturesGiveTheLastPicture) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    EXPECT_EQ(frameOf(platform::iettNone, from, to, 0.5), to);
    EXPECT_EQ(frameOf(TransitionEffect(163), from, to, 0.5), to);
    EXPECT_EQ(frameOf(platform::iettCrossDissolve, firstPicture(kW, kH - 1), to, 0.5), to);
    EXPECT_EQ(frameOf(platform::iettCrossDissolve, QImage(), to, 0.5), to);
    EXPECT_TRUE(frameOf(platform::iettCrossDissolve, QImage(), QImage(), 0.5).isNull());
}

TEST(TransitionEffects, OutputMayBeOneOfThePictures) {
    const QImage from = firstPicture(kW, kH);
    const QImage to = secondPicture(kW, kH);
    const QImage expected = frameOf(platform::iettPushLeftAndSlideOut, from, to, 0.4);
    QImage a = from;
    renderTransition(platform::iettPushLeftAndSlideOut, a, to, 0.4, a);
    EXPECT_EQ(a, expected);
    QImage b = to;
    renderTransition(platform::iettPushLeftAndSlideOut, from, b, 0.4, b);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(from, firstPicture(kW, kH));  // a shared copy is left alone
}

TEST(TransitionEffects, OtherFormatsAreConverted) {
    const QImage from = firstPicture(kW, kH).convertToFormat(QImage::Format_RGB888);
    const QImage to = secondPicture(kW, kH).convertToFormat(QImage::Format_ARGB32);
    const QImage expected = frameOf(platform::iettCircularWipeFromCenter, firstPicture(kW, kH),
                                    secondPicture(kW, kH), 0.5);
    const QImage out = frameOf(platform::iettCircularWipeFromCenter, from, to, 0.5);
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);  // the last picture has alpha
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), expected);
}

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
    QPoint at;
    bool fromLast;  // which picture
    QPoint source;  // and where in it
};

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

TEST(TransitionEffects, RandomPatternsDependOnlyOnTheSize) {
    using namespace platform;
    const QImage from = firstPicture(203, 101);
    const QImage to = secondPicture(203, 101);
    // Several threads make the pattern of a new size at once; all draw the same frames.
    std::vector<QImage> frames(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        threads.emplace_back([&, i] {
            renderTransition(i % 2 ? iettRandomPoints : iettSpeckledWipeFromTop, from, to, 0.5,
                             frames[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i % 2]) << i;
    // After other sizes have pushed it out of the cache, the pattern comes back the same.
    for (int w = 10; w < 16; ++w) {
        frameOf(iettRandomPoints, firstPicture(w, 9), secondPicture(w, 9), 0.5);
    }
    EXPECT_EQ(frameOf(iettRandomPoints, from, to, 0.5), frames[1]);
    // About half of the pixels have switched half way.
    const std::vector<bool> on = switched(frames[1], to);
    const auto count = std::count(on.begin(), on.end(), true);
    EXPECT_NEAR(double(count) / double(on.size()), 0.5, 0.03);
}
