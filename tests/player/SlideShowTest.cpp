#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "player/PhotoSteps.h"
#include "player/SlideShow.h"

using player::SlideShow;
using player::SlideShowState;

namespace {

// A timer on a test clock: it fires a full interval after it was switched on, as the window's
// timer does, and the clock only moves when the test moves it.
class ClockTimer : public player::SlideTimer {
public:
    explicit ClockTimer(int64_t& now) : now_(now) {}
    bool enabled() const override { return on_; }
    void setEnabled(bool on) override {
        if (on == on_) return;
        on_ = on;
        if (on_) startedAt_ = now_;
    }
    bool due() const { return on_ && now_ - startedAt_ >= kInterval; }
    static constexpr int64_t kInterval = 4000;

private:
    int64_t& now_;
    bool on_ = false;
    int64_t startedAt_ = 0;
};

// The slideshow with a tick that steps through `count` photos and takes `stepMs` to do it.
struct Harness {
    int64_t now = 0;
    ClockTimer timer{now};
    SlideShow show{timer};
    int32_t index = 0;
    int32_t count = 5;
    int64_t stepMs = 0;
    std::vector<int64_t> ticks;
    std::function<void()> duringStep;

    void tick() {
        show.tickStarted();
        ticks.push_back(now);
        index = player::nextPhoto(index, count);
        now += stepMs;
        if (duringStep) duringStep();
        show.stepEnded();
    }
    // Moves the clock on millisecond by millisecond, running every tick that comes due.
    void advance(int64_t ms) {
        const int64_t end = now + ms;
        while (now < end) {
            ++now;
            if (timer.due()) tick();
        }
    }
};

TEST(SlideShow, FirstTickComesOneFullIntervalAfterChecking) {
    Harness h;
    h.advance(1234);
    h.show.boxChanged(true);
    EXPECT_EQ(h.show.state(), SlideShowState::Running);
    h.advance(3999);
    EXPECT_TRUE(h.ticks.empty());
    h.advance(1);
    ASSERT_EQ(h.ticks.size(), 1u);
    EXPECT_EQ(h.ticks[0], 1234 + 4000);
    EXPECT_EQ(h.index, 1);
}

TEST(SlideShow, IntervalRunsFromTheEndOfEachStep) {
    Harness h;
    h.stepMs = 300;
    h.show.boxChanged(true);
    h.advance(13000);
    EXPECT_EQ(h.ticks, (std::vector<int64_t>{4000, 8300, 12600}));
}

// Decodes of any length, a 600 ms transition after each: every photo stays on view at least a
// full interval, counted from its arrival to the next photo's.
TEST(SlideShow, NoPhotoStaysLessThanAnIntervalWhateverItsDecodeTakes) {
    const int64_t decodes[] = {0, 5, 300, 3900, 4100, 9000, 20, 15000};
    constexpr int64_t kTransition = 600;
    Harness h;
    std::vector<int64_t> arrivals;
    size_t next = 0;
    h.duringStep = [&] {
        const int64_t decode = decodes[next++ % std::size(decodes)];
        h.advance(decode);  // no tick while the photo is on its way
        arrivals.push_back(h.now);
        EXPECT_EQ(h.show.state(), SlideShowState::TickInProgress);
        h.advance(kTransition);
    };
    h.show.boxChanged(true);
    while (arrivals.size() < std::size(decodes) + 1) h.advance(1000);
    for (size_t i = 1; i < arrivals.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "photo " << i);
        EXPECT_GE(arrivals[i] - arrivals[i - 1],
                  4000 + kTransition + decodes[i % std::size(decodes)]);
    }
}

TEST(SlideShow, TicksWrapAroundAfterTheLastPhoto) {
    Harness h;
    h.count = 3;
    h.show.boxChanged(true);
    h.advance(4000 * 4);
    EXPECT_EQ(h.ticks.size(), 4u);
    EXPECT_EQ(h.index, 1);  // 1, 2, 0, 1
}

TEST(SlideShow, ClearingTheBoxStopsAtOnce) {
    Harness h;
    h.show.boxChanged(true);
    h.advance(3900);
    h.show.boxChanged(false);
    EXPECT_EQ(h.show.state(), SlideShowState::Off);
    h.advance(20000);
    EXPECT_TRUE(h.ticks.empty());
}

TEST(SlideShow, BoxClearedDuringATickEndsOff) {
    Harness h;
    h.show.boxChanged(true);
    h.duringStep = [&] {
        EXPECT_EQ(h.show.state(), SlideShowState::TickInProgress);
        h.show.boxChanged(false);
    };
    h.advance(20000);
    EXPECT_EQ(h.ticks.size(), 1u);
    EXPECT_EQ(h.show.state(), SlideShowState::Off);
}

TEST(SlideShow, HaltedUntilTheBoxIsClearedAndCheckedAgain) {
    Harness h;
    h.show.boxChanged(true);
    h.advance(2000);
    h.show.halt();  // the thumbnail window opens
    EXPECT_EQ(h.show.state(), SlideShowState::Halted);
    EXPECT_TRUE(h.show.boxChecked());
    h.advance(20000);
    EXPECT_TRUE(h.ticks.empty());

    h.show.boxChanged(false);
    EXPECT_EQ(h.show.state(), SlideShowState::Off);
    h.show.boxChanged(true);
    const int64_t checkedAt = h.now;
    h.advance(4000);
    EXPECT_EQ(h.ticks, (std::vector<int64_t>{checkedAt + 4000}));
}

TEST(SlideShow, HaltWhileOffChangesNothing) {
    Harness h;
    h.show.halt();
    EXPECT_EQ(h.show.state(), SlideShowState::Off);
    h.show.boxChanged(true);
    h.advance(4000);
    EXPECT_EQ(h.ticks.size(), 1u);
}

TEST(SlideShow, FailedTickLeavesTheSlideshowHalted) {
    Harness h;
    h.show.boxChanged(true);
    h.advance(3999);
    h.show.tickStarted();
    h.show.tickAborted();  // the step raised an error before its end
    EXPECT_EQ(h.show.state(), SlideShowState::Halted);
    h.advance(20000);
    EXPECT_TRUE(h.ticks.empty());
}

TEST(SlideShow, StepsByHandDoNotTouchTheCountdown) {
    Harness h;
    h.show.boxChanged(true);
    h.advance(3900);
    h.index = player::nextPhoto(h.index, h.count);  // Right pressed: the photo changes at once
    h.advance(100);
    ASSERT_EQ(h.ticks, (std::vector<int64_t>{4000}));
    EXPECT_EQ(h.index, 2);  // the tick stepped on from the photo shown then
}

// The step table: (index, count) -> first, previous, next, last.
struct StepCase {
    int32_t index, count, first, previous, next, last;
};

TEST(PhotoSteps, Table) {
    const StepCase cases[] = {
        {0, 12, 0, 11, 1, 11},                       // previous on the first shows the last
        {11, 12, 0, 10, 0, 11},                      // next on the last shows the first
        {5, 12, 0, 4, 6, 11},   {0, 1, 0, 0, 0, 0},  // one photo: every step shows it again
        {0, 2, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " of " << c.count);
        EXPECT_EQ(player::firstPhoto(c.count), c.first);
        EXPECT_EQ(player::previousPhoto(c.index, c.count), c.previous);
        EXPECT_EQ(player::nextPhoto(c.index, c.count), c.next);
        EXPECT_EQ(player::lastPhoto(c.count), c.last);
    }
}

}  // namespace
