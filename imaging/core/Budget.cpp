#include "imaging/core/Budget.h"

#include <algorithm>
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

size_t MemoryBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

MemoryBudget::Reservation MemoryBudget::reserve(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    freed_.wait(lock, [&] {
        return reserved_ == 0 || bytes <= capacity_ - std::min(capacity_, reserved_);
    });
    --waiting_;
    reserved_ += bytes;
    peak_ = std::max(peak_, reserved_);
    return Reservation(this, bytes);
}

void MemoryBudget::giveBack(uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        reserved_ -= std::min(reserved_, bytes);
    }
    freed_.notify_all();
}

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_) {
    other.budget_ = nullptr;
    other.bytes_ = 0;
}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
        other.bytes_ = 0;
    }
    return *this;
}

void MemoryBudget::Reservation::release() {
    if (budget_) budget_->giveBack(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

bool dataCanHold(uint64_t pixels, uint64_t dataBytes, uint64_t pixelsPerByte,
                 const DecodeLimits& limits) {
    if (pixels <= uint64_t(limits.untrustedPixels)) return true;
    return pixelsPerByte == 0 || dataBytes >= pixels / pixelsPerByte;
}

uint64_t pictureBytes(int64_t width, int64_t height, int channels) {
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    uint64_t n = uint64_t(width);
    if (n > max / uint64_t(height)) return max;
    n *= uint64_t(height);
    if (n > max / uint64_t(channels)) return max;
    return n * uint64_t(channels);
}

}  // namespace imaging
