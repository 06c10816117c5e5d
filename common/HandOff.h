#pragma once

// Orders between threads that Qt keeps but the thread sanitizer cannot see: Qt is built without
// it, and its thread pool and queued signals lock with futexes of their own. A thread that hands
// data to another through Qt calls handOver(token) first; the receiving thread calls
// takeOver(token) before it touches the data. Without the sanitizer both do nothing.

#if defined(__SANITIZE_THREAD__)
#define TW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_THREAD_SANITIZER 1
#endif
#endif

#ifdef TW_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

#include <utility>

namespace common {

// The token of every job handed to a worker pool at its start.
inline const char kPoolStart = 0;

inline void handOver([[maybe_unused]] const void* token) {
#ifdef TW_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#ifdef TW_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// Starts `job` on `pool` (a QThreadPool; `Runnable` is its QRunnable) so that the job takes over
// what the starting thread handed over before it reads a byte of itself.
template <class Runnable, class Pool, class Job>
void startHandedOver(Pool& pool, Job job) {
    class HandedOverJob final : public Runnable {
    public:
        explicit HandedOverJob(Job j) : job_(std::move(j)) {}
        void run() override {
            takeOver(&kPoolStart);
            job_();
        }

    private:
        Job job_;
    };
    auto* runnable = new HandedOverJob(std::move(job));
    handOver(&kPoolStart);
    pool.start(runnable);
}

}  // namespace common
