#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PipelineSupport.h"
#include "builder/slideshow/OrderedPipeline.h"

using builder::OrderedPipeline;
using namespace std::chrono_literals;

namespace buildtest {
namespace {

struct Shape {
    size_t count;
    unsigned workers;
    size_t window;
    size_t threads;  // workers actually started
};

class PipelineShapes : public testing::TestWithParam<Shape> {};

// Whatever the shape, the results come out in index order and the bound holds.
TEST_P(PipelineShapes, HandsOutEveryResultInOrderWithinTheWindow) {
    const Shape s = GetParam();
    LiveThreads live;
    std::vector<std::string> results;
    size_t peak = 0;
    {
        OrderedPipeline<std::string> pipeline(s.count, s.workers, s.window, [&live](size_t i) {
            live.enter();
            // Uneven work, so that later items often finish first.
            std::string text;
            for (size_t k = 0; k < (i % 3 == 0 ? 20000 : 10); ++k) text = std::to_string(i);
            return text;
        });
        EXPECT_EQ(pipeline.workers(), s.threads);
        results = takeAll(pipeline, s.count);
        EXPECT_FALSE(pipeline.tryTake(0ms)) << "nothing after the last item";
        peak = pipeline.peakInFlight();
    }
    ASSERT_EQ(results.size(), s.count);
    for (size_t i = 0; i < s.count; ++i) EXPECT_EQ(results[i], std::to_string(i));
    EXPECT_LE(peak, std::max<size_t>(1, s.window));
    EXPECT_LE(size_t(live.entered()), s.threads);
    EXPECT_EQ(live.entered() > 0, s.count > 0);
    EXPECT_EQ(live.live(), 0) << "no worker outlives the pipeline";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PipelineShapes,
                         testing::Values(Shape{200, 4, 8, 4}, Shape{200, 1, 2, 1},
                                         Shape{50, 8, 3, 3},   // no more workers than slots
                                         Shape{2, 8, 16, 2},   // nor than items
                                         Shape{30, 0, 0, 1},   // at least one of each
                                         Shape{0, 4, 8, 0}));  // nothing to do

// A slow first item: the others finish and wait, but no more than the window start.
TEST(OrderedPipeline, ALateItemHoldsTheOthersWithinTheWindow) {
    Gate gate;
    Counter finished;
    const size_t count = 40, window = 6;
    OrderedPipeline<int> pipeline(count, 4, window, [&](size_t i) {
        if (i == 0) gate.wait();
        finished.add();
        return int(i) * 7;
    });
    // Items 1..5 finish while 0 is held; then every worker waits for a slot.
    ASSERT_TRUE(finished.waitFor(int(window) - 1));
    EXPECT_EQ(finished.value(), int(window) - 1) << "nothing beyond the window started";
    EXPECT_FALSE(pipeline.tryTake(1ms)) << "item 1 is ready but item 0 comes first";
    EXPECT_EQ(pipeline.started(), window);
    gate.open();
    const std::vector<int> all = takeAll(pipeline, count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(all[i], int(i) * 7);
    EXPECT_EQ(pipeline.peakInFlight(), window);
}

// An item that throws hands its error out in its turn, after the items before it; nothing
// after the window starts, and the workers end.
TEST(OrderedPipeline, AnErrorComesInItsTurnAndStopsNewWork) {
    LiveThreads live;
    const size_t count = 100, failing = 10, window = 4;
    std::vector<int> taken;
    size_t started = 0;
    {
        OrderedPipeline<int> pipeline(count, 3, window, [&](size_t i) -> int {
            live.enter();
            if (i == failing) throw std::runtime_error("photo 10 is unreadable");
            return int(i);
        });
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        try {
            while (taken.size() <= failing && std::chrono::steady_clock::now() < deadline)
                if (std::optional<int> item = pipeline.tryTake(50ms)) taken.push_back(*item);
            ADD_FAILURE() << "no error after " << taken.size() << " items";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "photo 10 is unreadable");
        }
        started = pipeline.started();
    }
    EXPECT_EQ(taken.size(), failing);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], int(i));
    EXPECT_LE(started, failing + window) << "no item starts beyond the window";
    EXPECT_EQ(live.live(), 0);
}

// Stopping (as an error on the taking side does, by leaving the scope) lets the running items
// finish, starts no new one and ends every worker.
TEST(OrderedPipeline, StopWaitsForRunningWorkAndStartsNoMore) {
    LiveThreads live;
    Gate gate;
    Counter running, finished;
    size_t started = 0;
    std::thread opener;
    try {
        OrderedPipeline<int> pipeline(50, 4, 8, [&](size_t i) {
            live.enter();
            running.add();
            gate.wait();
            finished.add();
            return int(i);
        });
        EXPECT_TRUE(running.waitFor(4));
        started = pipeline.started();
        // Open the gate only once the stop has begun, from another thread.
        opener = std::thread([&] { gate.open(); });
        throw std::runtime_error("the disk is full");
    } catch (const std::runtime_error&) {
    }
    opener.join();
    EXPECT_EQ(started, 4u);
    EXPECT_EQ(finished.value(), running.value()) << "every started item finished before the end";
    EXPECT_LE(running.value(), 8) << "no item started behind the window";
    EXPECT_EQ(live.live(), 0);
}

}  // namespace
}  // namespace buildtest

namespace buildtest {
namespace {

// The items in work at one time never cost more than the budget together; a dearer item works
// alone. Checked inside the work itself, whatever the interleaving.
TEST(OrderedPipeline, ItemsInWorkStayWithinTheBudget) {
    const std::vector<uint64_t> costs = {60, 30, 30, 50, 200, 10, 90, 10, 40, 40, 20, 70};
    const uint64_t budget = 100;
    std::mutex mutex;
    uint64_t inWork = 0, most = 0;
    bool dearNotAlone = false;
    OrderedPipeline<uint64_t> pipeline(
        costs.size(), 4, 8,
        [&](size_t i) {
            {
                std::lock_guard lock(mutex);
                inWork += costs[i];
                most = std::max(most, costs[i] > budget ? 0 : inWork);
                dearNotAlone |= costs[i] > budget && inWork != costs[i];
            }
            std::this_thread::yield();
            std::lock_guard lock(mutex);
            inWork -= costs[i];
            return costs[i];
        },
        [&](size_t i) { return costs[i]; }, budget);
    EXPECT_EQ(takeAll(pipeline, costs.size()), costs);
    EXPECT_LE(most, budget);
    EXPECT_FALSE(dearNotAlone);
    EXPECT_LE(pipeline.peakCostInWork(), 200u);
}

}  // namespace
}  // namespace buildtest
