#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace common {

// A seekable byte source: what the store reader and the decoders read from. The platform's file
// stream implements it, and so does MemoryStream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    virtual uint64_t position() const = 0;
    virtual void seek(uint64_t position) = 0;
    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    virtual size_t read(void* buffer, size_t count) = 0;
};

// A byte sink: what the store writer and the encoders write to.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual uint64_t position() const = 0;
    // Writes all `count` bytes or throws.
    virtual void write(const void* buffer, size_t count) = 0;
};

// A file held in memory. It starts at position 0; a write overwrites or extends `bytes` at the
// position, so writes to a fresh stream append.
class MemoryStream final : public ByteSource, public ByteSink {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string data) : bytes(std::move(data)) {}
    MemoryStream(const void* data, size_t size) : bytes(static_cast<const char*>(data), size) {}

    uint64_t size() const override { return bytes.size(); }
    uint64_t position() const override { return position_; }
    void seek(uint64_t position) override { position_ = position; }

    size_t read(void* buffer, size_t count) override {
        if (position_ >= bytes.size()) return 0;
        const size_t n = size_t(std::min<uint64_t>(count, bytes.size() - position_));
        std::memcpy(buffer, bytes.data() + position_, n);
        position_ += n;
        return n;
    }

    void write(const void* buffer, size_t count) override {
        if (bytes.size() < position_ + count) bytes.resize(size_t(position_ + count));
        if (count > 0) std::memcpy(bytes.data() + position_, buffer, count);
        position_ += count;
    }

    // Empties the stream and rewinds it.
    void clear() {
        bytes.clear();
        position_ = 0;
    }

    std::string bytes;

private:
    uint64_t position_ = 0;
};

}  // namespace common
