#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BuildFixtures.h"
#include "builder/slideshow/OrderedPipeline.h"
#include "builder/slideshow/PhotoPipeline.h"

namespace buildtest {

// Holds threads until it is opened. A wait that outlasts the deadline throws, so a worker held
// by a test that went wrong still ends.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, kDeadline, [this] { return open_; }))
            throw std::runtime_error("the gate was never opened");
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A count that threads raise and tests wait on.
class Counter {
public:
    void add() {
        {
            std::lock_guard lock(mutex_);
            ++value_;
        }
        cv_.notify_all();
    }
    int value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Whether the count reached `n` within the deadline.
    bool waitFor(int n) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kDeadline, [&] { return value_ >= n; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    int value_ = 0;
};

// Counts the threads that ran work and have not ended yet: a worker calls enter() from its work;
// the thread counts until it ends (its thread-local objects are destroyed before a join returns).
class LiveThreads {
public:
    void enter() {
        struct Held {
            std::shared_ptr<std::atomic<int>> count;
            Held(std::shared_ptr<std::atomic<int>> c) : count(std::move(c)) { ++*count; }
            Held(Held&&) = default;
            ~Held() {
                if (count) --*count;
            }
        };
        thread_local std::vector<Held> held;
        for (const Held& h : held)
            if (h.count == count_) return;
        ++*entered_;
        held.emplace_back(count_);
    }
    int live() const { return *count_; }
    // Threads that ever entered.
    int entered() const { return *entered_; }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> entered_ = std::make_shared<std::atomic<int>>(0);
};

// The threads this process lists. A thread that was joined can stay listed for a moment, so
// compare counts only through waitUntil.
inline size_t threadCount() {
    size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

// Polls `condition` until it holds or the deadline passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes `count` items in order; an item not handed out within the deadline is a failure.
template <class T>
std::vector<T> takeAll(builder::OrderedPipeline<T>& pipeline, size_t count) {
    using namespace std::chrono_literals;
    std::vector<T> all;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (all.size() < count) {
        if (std::optional<T> item = pipeline.tryTake(50ms)) {
            all.push_back(std::move(*item));
        } else if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "item " << all.size() << " of " << count << " was not handed out";
            break;
        }
    }
    return all;
}

// Progress for the build's own take loop: once the build has waited past the deadline for one
// photo, the wait throws, which stops the build with that message.
inline builder::StoreProgress withDeadline(builder::StoreProgress progress = {}) {
    auto deadline = std::make_shared<std::chrono::steady_clock::time_point>();
    auto before = progress.beforePhoto;
    progress.beforePhoto = [deadline, before](size_t i) {
        *deadline = std::chrono::steady_clock::now() + kDeadline;
        if (before) before(i);
    };
    auto waiting = progress.whileWaiting;
    progress.whileWaiting = [deadline, waiting] {
        if (std::chrono::steady_clock::now() > *deadline)
            throw std::runtime_error("a photo was not handed out");
        if (waiting) waiting();
    };
    return progress;
}

}  // namespace buildtest
