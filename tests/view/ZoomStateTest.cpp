/*
 * Tests for ZoomState, which turns a photo size, a view area and a scroll-bar extent into a zoom
 * percentage, a centring origin, scroll-bar decisions, a viewport and a clamped scroll. Each test
 * sets the area and the photo size, usually fits the photo, then zooms or scrolls and checks the
 * geometry that results. The static step and fit functions are tested against fixed tables, and
 * the instance tests check that view and photo coordinates map to each other across zoom changes.
 */
#include <gtest/gtest.h>

#include "platform/view/ZoomState.h"

using platform::ZoomState;

namespace {

// Builds a state already at its fit zoom; the bar extent defaults to 15 pixels, and a test passes
// 0 when it wants no room kept for bars.
ZoomState fitted(QSize image, QSize area, int extent = 15) {
    ZoomState z;
    z.setArea(area, extent);
    z.setImageSize(image);
    z.fit();
    return z;
}

}  // namespace

// Zoom is a percentage, so 20.0 means a fifth of the photo's size.
struct FitCase {
    QSize image, area;
    double zoom;
};

TEST(ZoomState, FitShrinksLargerPhotosAndKeepsSmallerOnesAt100) {
    // For example, 4000x3000 in 800x600 gives min(800/4000, 600/3000) = 0.2, so 20 %, and 801 wide
    // gives 800/801 of 100 %; 100000 wide in 500 would be 0.5 %, which is raised to the 1 % floor.
    const FitCase cases[] = {
        {{4000, 3000}, {800, 600}, 20.0},  // larger both ways
        {{400, 300}, {800, 600}, 100.0},   // smaller: never enlarged
        {{800, 600}, {800, 600}, 100.0},   // exactly the area
        {{1000, 300}, {500, 600}, 50.0},   // only wider
        {{300, 1200}, {800, 600}, 50.0},   // only higher
        {{801, 10}, {800, 600}, 100.0 * 800 / 801},
        {{100000, 10}, {500, 500}, 1.0},  // never below 1 %
        {{10, 10}, {0, 0}, 1.0},          // no room at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height() << " in "
                                        << c.area.width() << "x" << c.area.height());
        EXPECT_DOUBLE_EQ(ZoomState::fitZoom(c.image, c.area), c.zoom);
    }
}

TEST(ZoomState, FittedPhotoIsCentredWithoutScrollBars) {
    // A 400x300 photo stays at 100 % and is centred at ((800-400)/2, (600-300)/2) = (200, 150).
    const ZoomState small = fitted({400, 300}, {800, 600});
    EXPECT_EQ(small.origin(), QPoint(200, 150));
    EXPECT_FALSE(small.needsHorizontalBar());
    EXPECT_FALSE(small.needsVerticalBar());
    EXPECT_EQ(small.viewport(), QSize(800, 600));

    // The 4000x1000 photo is scaled by 0.2 to 800x200, filling the width and leaving (600-200)/2 =
    // 200 pixels above it.
    const ZoomState wide = fitted({4000, 1000}, {800, 600});
    EXPECT_DOUBLE_EQ(wide.zoom(), 20.0);
    EXPECT_EQ(wide.zoomedSize(), QSize(800, 200));
    EXPECT_EQ(wide.origin(), QPoint(0, 200));
    EXPECT_FALSE(wide.needsHorizontalBar());
    EXPECT_FALSE(wide.needsVerticalBar());

    // Odd fractions must not leave a stray pixel that brings a scroll bar.
    for (int w : {3001, 4017, 5183, 6000}) {
        const ZoomState z = fitted({w, 4000}, {1917, 1043});
        EXPECT_LE(z.zoomedSize().width(), 1917) << w;
        EXPECT_LE(z.zoomedSize().height(), 1043) << w;
        EXPECT_FALSE(z.needsHorizontalBar() || z.needsVerticalBar()) << w;
    }
}

TEST(ZoomState, ClickSteps) {
    // Zooming in moves to the next step above the value: 2, 5, 25, 50, 75 and 100, then 100 more
    // each time above that.
    const std::pair<double, double> in[] = {
        {1, 2},    {2, 5},      {4.9, 5},   {20, 25},   {33, 50},   {49.999, 50}, {50, 75},
        {75, 100}, {99.5, 100}, {100, 200}, {150, 250}, {200, 300}, {900, 1000}};
    for (auto [from, to] : in) EXPECT_DOUBLE_EQ(ZoomState::zoomInStep(from), to) << from;
    // Zooming out drops 100 above 200, then steps through 100, 75, 50, 33 and 25 down to 2, and
    // returns 2 from 2 or below.
    const std::pair<double, double> out[] = {{300, 200}, {210, 110}, {200, 100},   {150, 100},
                                             {100, 75},  {75, 50},   {50.001, 50}, {50, 33},
                                             {33, 25},   {5, 2},     {2, 2},       {1.5, 2}};
    for (auto [from, to] : out) EXPECT_DOUBLE_EQ(ZoomState::zoomOutStep(from), to) << from;
}

struct BarCase {
    QSize zoomed;
    bool horizontal, vertical;
    QSize viewport;
};

TEST(ZoomState, ScrollBarsOnlyWhileLarger) {
    // With a 15-pixel extent, a bar taken by one side can make the other side overflow; for
    // 790x601, the right bar leaves 785 < 790, so the bottom bar appears too.
    const BarCase cases[] = {
        {{800, 600}, false, false, {800, 600}}, {{801, 300}, true, false, {800, 585}},
        {{801, 590}, true, true, {785, 585}},  // the bottom bar takes the room it needed
        {{300, 601}, false, true, {785, 600}},  {{790, 601}, true, true, {785, 585}},
        {{2000, 2000}, true, true, {785, 585}},
    };
    for (const auto& c : cases) {
        ZoomState z;
        z.setArea({800, 600}, 15);
        z.setImageSize(c.zoomed);  // at 100 % the zoomed size is the photo's
        SCOPED_TRACE(testing::Message() << c.zoomed.width() << "x" << c.zoomed.height());
        EXPECT_EQ(z.needsHorizontalBar(), c.horizontal);
        EXPECT_EQ(z.needsVerticalBar(), c.vertical);
        EXPECT_EQ(z.viewport(), c.viewport);
        // For 2000x2000 this gives (2000-785, 2000-585) = (1215, 1415); content smaller than the
        // viewport gives 0.
        EXPECT_EQ(z.maxScroll(), QPoint(std::max(0, c.zoomed.width() - c.viewport.width()),
                                        std::max(0, c.zoomed.height() - c.viewport.height())));
    }
}

TEST(ZoomState, ZoomAboutKeepsThePointUnderTheMouse) {
    // 1600x1200 at 50 % is 800x600 and fills the view, so view (300, 250) maps to photo (300/0.5,
    // 250/0.5).
    ZoomState z = fitted({1600, 1200}, {800, 600});
    ASSERT_DOUBLE_EQ(z.zoom(), 50.0);
    const QPointF mouse(300, 250);
    const QPointF photoPoint = z.viewToPhoto(mouse);
    EXPECT_EQ(photoPoint, QPointF(600, 500));
    // Scroll is a whole-pixel QPoint, so the point can drift by rounding; hence the one-pixel
    // tolerance.
    for (double zoom : {75.0, 100.0, 200.0, 300.0, 200.0, 100.0, 75.0}) {
        z.zoomAbout(zoom, mouse);
        EXPECT_DOUBLE_EQ(z.zoom(), zoom);
        const QPointF back = z.photoToView(photoPoint);
        EXPECT_NEAR(back.x(), mouse.x(), 1.0) << zoom;
        EXPECT_NEAR(back.y(), mouse.y(), 1.0) << zoom;
    }
    // At the photo's corner the corner stays put.
    z.zoomAbout(50, mouse);
    // After returning to 50 % the scroll is 0, so zooming about view (0, 0) must keep it at 0.
    z.zoomAbout(200, QPointF(0, 0));
    EXPECT_EQ(z.scroll(), QPoint(0, 0));
    // Zooming out to a photo smaller than the view centres it again.
    z.zoomAbout(25, QPointF(700, 500));
    EXPECT_EQ(z.origin(), QPoint(200, 150));
}

TEST(ZoomState, ZoomToRectFitsTheRectangleAndCentresIt) {
    ZoomState z = fitted({1000, 800}, {500, 400}, 0);
    z.zoomToRect(QRectF(100, 100, 50, 25));  // 500/50 = 10, 400/25 = 16: the smaller wins
    EXPECT_DOUBLE_EQ(z.zoom(), 1000.0);
    const QPointF middle = z.photoToView(QPointF(125, 112.5));
    EXPECT_NEAR(middle.x(), 250, 1.0);
    EXPECT_NEAR(middle.y(), 200, 1.0);

    // With scroll bars the rectangle fits what is left of the view.
    ZoomState barred = fitted({1000, 800}, {500, 400}, 20);
    barred.zoomToRect(QRectF(0, 0, 250, 200));
    EXPECT_DOUBLE_EQ(barred.zoom(), 100.0 * 380 / 200);
    // Centring the rectangle would need a scroll of 240 - 237.5 to the left, which clamps to 0, so
    // the view's left edge shows photo x near 0.
    EXPECT_LE(barred.viewToPhoto(QPointF(0, 0)).x(), 0.5);
}

TEST(ZoomState, ZoomStaysInsideItsLimits) {
    // Requests outside the limits are clamped rather than refused, and the zoomed width never
    // exceeds kMaxZoomedSide.
    ZoomState z = fitted({4000, 3000}, {800, 600});
    z.setZoom(0.01);
    EXPECT_DOUBLE_EQ(z.zoom(), ZoomState::kMinZoom);
    z.setZoom(1e12);
    EXPECT_LE(z.zoomedSize().width(), ZoomState::kMaxZoomedSide);
    EXPECT_GT(z.maxScroll().x(), 0);
    // A negative x clamps to 0 and an overly large y clamps to the largest scroll.
    z.setScroll(QPoint(-5, 1 << 30));
    EXPECT_EQ(z.scroll(), QPoint(0, z.maxScroll().y()));
}
