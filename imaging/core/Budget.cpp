/*
 * Implements the shared memory budget, where decodes on several threads reserve their estimated
 * cost and block until it fits, plus two size checks a decoder runs before allocating. Each
 * thread's granted and still-waiting bytes are kept in `holders_` under one mutex, and every
 * give-back wakes the waiters to test their grant again.
 */
#include "imaging/core/Budget.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace imaging {

uint64_t MemoryBudget::reserved() const {
    std::lock_guard lock(mutex_);
    return reserved_;
}

uint64_t MemoryBudget::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

// Reads `holders_` without locking, so callers must already hold `mutex_`.
uint64_t MemoryBudget::heldByWaiting() const {
    uint64_t bytes = 0;
    for (const auto& [id, holder] : holders_)
        if (holder.waiting) bytes += holder.bytes;
    return bytes;
}

size_t MemoryBudget::waiting() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [id, holder] : holders_) n += holder.waiting ? 1 : 0;
    return n;
}

std::optional<MemoryBudget::Reservation> MemoryBudget::reserve(
    uint64_t bytes, const std::function<bool()>& cancelled) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    Holder& mine = holders_[me];
    const auto grantable = [&] {
        // `capacity_ - min(capacity_, reserved_)` stays at zero instead of wrapping once an
        // oversized grant pushed `reserved_` past capacity; with 1024 capacity and 1000 reserved,
        // a 30-byte request waits.
        return reserved_ == 0 || bytes <= capacity_ - std::min(capacity_, reserved_) ||
               (mine.bytes > 0 && reserved_ <= heldByWaiting());
    };
    if (!grantable()) {
        // Marked waiting before the notify, so this thread's own bytes count in heldByWaiting for
        // itself and for the others.
        mine.waiting = true;
        freed_.notify_all();  // another holder may be waiting for exactly this
        // The token cannot wake us: it is asked every few milliseconds, outside the lock.
        while (!freed_.wait_for(lock, std::chrono::milliseconds(20), grantable)) {
            // Without a cancel callback the wait only ends when the request becomes grantable,
            // which is why the plain reserve may dereference the optional.
            if (!cancelled) continue;
            lock.unlock();
            const bool stop = cancelled();
            lock.lock();
            // Grantability is checked again after relocking, so a grant that became possible
            // during the callback is taken rather than dropped.
            if (stop && !grantable()) {
                mine.waiting = false;
                if (mine.bytes == 0) holders_.erase(me);
                return std::nullopt;
            }
        }
        mine.waiting = false;
    }
    mine.bytes += bytes;
    if (mine.bytes == 0) holders_.erase(me);
    reserved_ += bytes;
    peak_ = std::max(peak_, reserved_);
    return Reservation(this, bytes, me);
}

MemoryBudget::Reservation MemoryBudget::reserve(uint64_t bytes) { return *reserve(bytes, {}); }

void MemoryBudget::giveBack(uint64_t bytes, std::thread::id owner) {
    {
        std::lock_guard lock(mutex_);
        reserved_ -= std::min(reserved_, bytes);
        const auto holder = holders_.find(owner);
        if (holder != holders_.end()) {
            holder->second.bytes -= std::min(holder->second.bytes, bytes);
            // A waiting holder is kept even at zero bytes, because its thread still holds a
            // reference to the entry.
            if (holder->second.bytes == 0 && !holder->second.waiting) holders_.erase(holder);
        }
    }
    freed_.notify_all();
}

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_), owner_(other.owner_) {
    // The source is emptied so that its destructor gives nothing back twice.
    other.budget_ = nullptr;
    other.bytes_ = 0;
}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        owner_ = other.owner_;
        other.budget_ = nullptr;
        other.bytes_ = 0;
    }
    return *this;
}

void MemoryBudget::Reservation::release() {
    if (budget_) budget_->giveBack(bytes_, owner_);
    budget_ = nullptr;
    bytes_ = 0;
}

bool dataCanHold(uint64_t pixels, uint64_t dataBytes, uint64_t pixelsPerByte,
                 const DecodeLimits& limits) {
    if (pixels <= uint64_t(limits.untrustedPixels)) return true;
    // A zero ratio puts no bound on the data; otherwise 20,000,000 pixels at 512 per byte need at
    // least 39,062 data bytes.
    return pixelsPerByte == 0 || dataBytes >= pixels / pixelsPerByte;
}

uint64_t pictureBytes(int64_t width, int64_t height, int channels) {
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    uint64_t n = uint64_t(width);
    // Each multiplication is tested first, so an overflowing size returns the maximum value
    // instead of wrapping to a small one.
    if (n > max / uint64_t(height)) return max;
    n *= uint64_t(height);
    if (n > max / uint64_t(channels)) return max;
    return n * uint64_t(channels);
}

}  // namespace imaging
