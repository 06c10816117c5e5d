#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "common/JobBarrier.h"

namespace builder {

// The machine's cores, at least one.
unsigned defaultWorkerCount();

// Runs `work(i)` for i = 0 .. count - 1 on worker threads of its own and hands the results out
// strictly in index order, on the thread that takes them. At most `window` items are started and
// not yet taken (in work or waiting for their turn), whatever the count, so memory stays bounded.
// Items start in index order. An item whose work threw hands out that error in its turn; once
// it has thrown no further item starts, but items after it that had already started (at most
// the window) run to their end. `work` must not touch shared state without its own locking.
// With a `cost` and a `budget`, the items in work at one time cost at most the budget together
// (an item dearer than the budget works alone); `cost` runs on the workers, before the item.
// Destroying the pipeline stops it: no new item starts, the running ones finish, and every worker
// has ended before the destructor returns.
template <class T>
class OrderedPipeline {
public:
    using Work = std::function<T(size_t index)>;
    using Cost = std::function<uint64_t(size_t index)>;

    OrderedPipeline(size_t count, unsigned workers, size_t window, Work work, Cost cost = {},
                    uint64_t budget = 0)
        : count_(count),
          window_(std::max<size_t>(1, window)),
          work_(std::move(work)),
          cost_(std::move(cost)),
          budget_(budget),
          slots_(window_) {
        const size_t threads = std::min({size_t(std::max(1u, workers)), window_, count_});
        try {
            for (size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~OrderedPipeline() { stop(); }

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // The next item in index order, once it is ready; nothing when it is not ready within
    // `timeout` (nor when every item has been taken). Rethrows the error of an item that failed.
    std::optional<T> tryTake(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (taken_ >= count_) return std::nullopt;
        auto& slot = slots_[taken_ % window_];
        if (!ready_.wait_for(lock, timeout, [&] { return slot.has_value(); })) return std::nullopt;
        Result result = std::move(*slot);
        slot.reset();
        ++taken_;
        lock.unlock();
        startable_.notify_all();
        if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
        return std::move(std::get<T>(result));
    }

    // No new item starts; returns once every worker has ended. Items not yet taken are dropped.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        startable_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

    size_t workers() const { return threads_.size(); }

    // The most items that were started and not yet taken at one time.
    size_t peakInFlight() const {
        std::lock_guard lock(mutex_);
        return peakInFlight_;
    }

    // Items whose work has started.
    size_t started() const {
        std::lock_guard lock(mutex_);
        return next_;
    }

    // The most that the items in work at one time cost together.
    uint64_t peakCostInWork() const {
        std::lock_guard lock(mutex_);
        return peakCost_;
    }

private:
    using Result = std::variant<T, std::exception_ptr>;

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            startable_.wait(lock, [&] {
                return stopped_ || failed_ || next_ >= count_ || next_ < taken_ + window_;
            });
            if (stopped_ || failed_ || next_ >= count_) return;
            const size_t index = next_++;
            peakInFlight_ = std::max(peakInFlight_, next_ - taken_);
            lock.unlock();
            uint64_t cost = budget_;  // unknown: alone
            common::runJob([&] { cost = cost_ ? cost_(index) : 0; });
            lock.lock();
            // Granted in index order, so that a dear item is not passed by cheaper ones for ever.
            // A claimed item runs unless the pipeline stops, even after an earlier item failed:
            // the items before the failed one must still come, and those behind it are few.
            startable_.wait(lock, [&] {
                return stopped_ || (granted_ == index &&
                                    (budget_ == 0 || inWork_ == 0 || inWork_ + cost <= budget_));
            });
            if (stopped_) return;
            ++granted_;
            inWork_ += cost;
            peakCost_ = std::max(peakCost_, inWork_);
            lock.unlock();
            startable_.notify_all();
            std::optional<Result> result;
            common::runJob([&] { result.emplace(std::in_place_index<0>, work_(index)); },
                           [&](std::exception_ptr error) noexcept {
                               result.emplace(std::in_place_index<1>, error);
                           });
            lock.lock();
            inWork_ -= cost;
            if (result->index() == 1) failed_ = true;
            slots_[index % window_] = std::move(result);
            if (index == taken_) ready_.notify_all();
            startable_.notify_all();  // budget came free
        }
    }

    const size_t count_;
    const size_t window_;
    const Work work_;
    const Cost cost_;
    const uint64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable startable_;         // a slot came free, or the pipeline stops
    std::condition_variable ready_;             // the item next in turn is ready
    std::vector<std::optional<Result>> slots_;  // item i waits in slot i % window
    size_t next_ = 0;                           // the next item to start
    size_t taken_ = 0;                          // the next item to hand out
    size_t peakInFlight_ = 0;
    size_t granted_ = 0;   // the next item to be granted its cost
    uint64_t inWork_ = 0;  // the cost of the items in work
    uint64_t peakCost_ = 0;
    bool stopped_ = false;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace builder
