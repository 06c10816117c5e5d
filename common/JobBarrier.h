#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace common {

// The one exception barrier of every worker pool's job: no exception leaves a worker thread. A job
// that throws hands its error to `failed`, which must not throw itself; a `failed` that throws
// anyway ends there too.
template <class Job, class Failed>
void runJob(Job&& job, Failed&& failed) noexcept {
    try {
        std::forward<Job>(job)();
    } catch (...) {
        try {
            std::forward<Failed>(failed)(std::current_exception());
        } catch (...) {
        }
    }
}

// A job run for its side effects only: an error is dropped after the job's own clean-up ran.
template <class Job>
void runJob(Job&& job) noexcept {
    runJob(std::forward<Job>(job), [](std::exception_ptr) {});
}

// The text of a caught error: what() of a standard exception, "Out of memory" for bad_alloc.
inline std::string describeError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace common
