/*
 * Copies bytes out of a fixed memory block and appends written bytes to a growing vector.
 */
#include "imaging/core/Stream.h"

#include <algorithm>
#include <cstring>

namespace imaging {

size_t MemoryInputStream::read(void* buffer, size_t count) {
    // seek accepts any position; reading at or past the end returns 0.
    if (pos_ >= size_) return 0;
    const size_t n = std::min<uint64_t>(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

void MemoryOutputStream::write(const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + count);
}

}  // namespace imaging
