#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// A seekable byte source for decoders. The platform's file stream implements it.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual uint64_t size() const = 0;
    virtual uint64_t position() const = 0;
    virtual void seek(uint64_t position) = 0;
    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    virtual size_t read(void* buffer, size_t count) = 0;
};

// A byte sink for encoders.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual uint64_t position() const = 0;
    // Writes all `count` bytes or throws.
    virtual void write(const void* buffer, size_t count) = 0;
};

class MemoryInputStream final : public InputStream {
public:
    MemoryInputStream(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t size() const override { return size_; }
    uint64_t position() const override { return pos_; }
    void seek(uint64_t position) override { pos_ = position; }
    size_t read(void* buffer, size_t count) override;

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t pos_ = 0;
};

class MemoryOutputStream final : public OutputStream {
public:
    uint64_t position() const override { return bytes.size(); }
    void write(const void* buffer, size_t count) override;
    std::vector<uint8_t> bytes;
};

}  // namespace imaging
