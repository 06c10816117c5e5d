#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace common {

// Loads of one pool run side by side; a load that failed for a shared, passing reason (a
// library's process-wide limit, memory the others held) runs again alone: it waits until the
// loads in work have ended, and none starts beside it. Thread-safe.
class LoadGate {
public:
    // Waits for the load's turn: beside others, or `alone`. Returns false, holding nothing, once
    // `stop` returns true first (asked while waiting, every few milliseconds and on wake()).
    bool enter(bool alone, const std::function<bool()>& stop) {
        const auto stopped = [&] { return stop && stop(); };
        std::unique_lock lock(mutex_);
        if (alone) ++aloneWaiting_;
        for (;;) {
            if (stopped()) {
                if (alone) --aloneWaiting_;
                lock.unlock();
                changed_.notify_all();
                return false;
            }
            if (!aloneRunning_ && (alone ? running_ == 0 : aloneWaiting_ == 0)) break;
            changed_.wait_for(lock, kStopPoll);
        }
        if (alone) {
            --aloneWaiting_;
            aloneRunning_ = true;
        } else {
            ++running_;
        }
        return true;
    }

    void leave(bool alone) {
        {
            std::lock_guard lock(mutex_);
            if (alone)
                aloneRunning_ = false;
            else
                --running_;
        }
        changed_.notify_all();
    }

    // Lets the waiting loads look at their stop condition at once.
    void wake() { changed_.notify_all(); }

private:
    static constexpr std::chrono::milliseconds kStopPoll{20};

    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int aloneWaiting_ = 0;
    bool aloneRunning_ = false;
};

// Whether a load's error is a passing one, worth a retry: memory that the other loads held.
inline bool isPassingError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
    }
    return false;
}

// How often one load runs in all: once beside the others, then alone while it asks again.
inline constexpr int kLoadAttempts = 3;

// Runs `load` through `gate`: first beside the others, then alone as long as `needsRetry` says
// its result failed for a passing reason, kLoadAttempts times at most, so that it cannot spin.
// Returns the last result (which may still ask for a retry after the last attempt: the caller
// counts it as failed), or nothing when `stop` ended the wait for a turn. An error of `load`
// passes through after the gate was left.
template <class Load, class NeedsRetry>
auto loadWithRetry(LoadGate& gate, const std::function<bool()>& stop, Load&& load,
                   NeedsRetry&& needsRetry) -> std::optional<std::invoke_result_t<Load&>> {
    std::optional<std::invoke_result_t<Load&>> result;
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        const bool alone = attempt > 0;
        if (!gate.enter(alone, stop)) return std::nullopt;
        struct Leave {
            LoadGate& gate;
            bool alone;
            ~Leave() { gate.leave(alone); }
        } leave{gate, alone};
        result.emplace(load());
        if (!needsRetry(*result)) break;
    }
    return result;
}

}  // namespace common
