#pragma once

#include <cstddef>
#include <cstdint>

namespace store {

// What the store needs of a file: a seekable source and an appending sink. The platform's file
// stream implements both; tests use memory buffers.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    virtual uint64_t position() const = 0;
    virtual void seek(uint64_t position) = 0;
    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    virtual size_t read(void* buffer, size_t count) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual uint64_t position() const = 0;
    // Writes all `count` bytes or throws.
    virtual void write(const void* buffer, size_t count) = 0;
};

}  // namespace store
