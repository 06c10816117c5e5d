#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/core/Budget.h"

using namespace imaging;

namespace {

// Waits for `done` with a generous deadline (never a fixed sleep).
template <class Condition>
bool waitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(MemoryBudget, ReservationsNeverExceedTheBudgetTogether) {
    MemoryBudget budget(100);
    std::mutex mutex;
    std::condition_variable opened;
    bool gate = false;
    std::atomic<int> holders{0}, finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            MemoryBudget::Reservation held = budget.reserve(40);
            ++holders;
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return gate; });
            lock.unlock();
            held.release();
            ++finished;
        });
    // Two fit; the third waits for one of them to give its share back.
    ASSERT_TRUE(waitFor([&] { return holders.load() >= 2; }));
    EXPECT_EQ(budget.reserved(), 80u);
    {
        std::lock_guard lock(mutex);
        gate = true;
    }
    opened.notify_all();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(finished.load(), 8);
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_EQ(budget.peak(), 80u);
}

TEST(MemoryBudget, ARequestLargerThanTheBudgetRunsAlone) {
    MemoryBudget budget(100);
    std::atomic<bool> granted{false};
    std::thread big;
    {
        MemoryBudget::Reservation small = budget.reserve(10);
        big = std::thread([&] {
            MemoryBudget::Reservation held = budget.reserve(500);
            granted = true;
        });
        EXPECT_EQ(budget.reserved(), 10u) << "the large request waits while anything is held";
    }
    big.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_EQ(budget.peak(), 500u);
}

TEST(MemoryBudget, MovedReservationsGiveBackOnce) {
    MemoryBudget budget(100);
    MemoryBudget::Reservation a = budget.reserve(30);
    MemoryBudget::Reservation b = std::move(a);
    EXPECT_EQ(a.bytes(), 0u);
    EXPECT_EQ(budget.reserved(), 30u);
    b = budget.reserve(20);  // the old 30 go back first
    EXPECT_EQ(budget.reserved(), 20u);
    b.release();
    b.release();
    EXPECT_EQ(budget.reserved(), 0u);
}

// Loads that hold their file and then reserve their decode: every thread holds part of the budget
// and asks for more than is left. They would wait for each other forever; one of them is granted.
// The threads are detached so that a failure reports instead of hanging the run.
TEST(MemoryBudget, HoldersAskingForMoreNeverWaitForEachOther) {
    struct Shared {
        MemoryBudget budget{1000};
        std::atomic<int> holding{0}, finished{0};
    };
    auto shared = std::make_shared<Shared>();
    constexpr int kThreads = 3;
    for (int i = 0; i < kThreads; ++i)
        std::thread([shared] {
            MemoryBudget::Reservation file = shared->budget.reserve(300);
            ++shared->holding;
            // All three hold their file before any asks for its decode.
            while (shared->holding.load() < kThreads) std::this_thread::yield();
            MemoryBudget::Reservation decode = shared->budget.reserve(500);
            ++shared->finished;
        }).detach();
    ASSERT_TRUE(waitFor([&] { return shared->finished.load() == kThreads; }))
        << shared->finished.load() << " of " << kThreads << " loads finished";
    ASSERT_TRUE(waitFor([&] { return shared->budget.reserved() == 0; }));
    // One at a time beyond the budget: never all three decodes at once.
    EXPECT_LE(shared->budget.peak(), 900u + 500u + 500u);
    EXPECT_GT(shared->budget.peak(), 1000u);
}

// A waiting request asks its cancel token while it waits and gives up, holding nothing; a
// request that fits never asks. Another thread holds the budget: one that holds some itself
// would be granted, since it waits for no one but itself.
TEST(MemoryBudget, AWaitingRequestGivesUpWhenCancelled) {
    MemoryBudget budget(100);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, done = false;
    std::thread holder([&] {
        MemoryBudget::Reservation held = budget.reserve(90);
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    int asked = 0;
    const std::optional<MemoryBudget::Reservation> refused =
        budget.reserve(50, [&] { return ++asked >= 3; });
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(budget.reserved(), 90u);
    asked = 0;
    std::optional<MemoryBudget::Reservation> fits = budget.reserve(10, [&] {
        ++asked;
        return true;
    });
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->bytes(), 10u);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(budget.reserved(), 100u);
    fits.reset();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST(PictureBytes, SaturatesInsteadOfWrapping) {
    struct Case {
        int64_t w, h;
        int channels;
        uint64_t bytes;
    } cases[] = {
        {16384, 16384, 3, uint64_t(805306368)},
        {0, 10, 3, 0},
        {-1, 10, 3, 0},
        {int64_t(1) << 40, int64_t(1) << 40, 4, ~uint64_t(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureBytes(c.w, c.h, c.channels), c.bytes) << c.w << " x " << c.h;
}

}  // namespace
