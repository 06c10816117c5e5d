/*
 * Holds a file in memory that is read and written through a single cursor. Construction puts the
 * cursor at the end, so writes append. Reads stop at the end, and a write past the end makes the
 * string longer.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "store/ByteStream.h"

// A file held in memory, for store tests.
struct MemoryFile final : store::ByteSource, store::ByteSink {
    std::string bytes;
    uint64_t pos = 0;

    // pos starts at bytes.size(), so a new file appends to its contents; seek(0) is needed before
    // reading from the start.
    explicit MemoryFile(std::string b = {}) : bytes(std::move(b)), pos(bytes.size()) {}
    uint64_t size() const override { return bytes.size(); }
    uint64_t position() const override { return pos; }
    void seek(uint64_t p) override { pos = p; }
    size_t read(void* buffer, size_t count) override {
        if (pos >= bytes.size()) return 0;
        const size_t n = std::min<uint64_t>(count, bytes.size() - pos);
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    void write(const void* buffer, size_t count) override {
        // If a seek went past the end, resize fills the gap with '\0' bytes before the copy.
        if (bytes.size() < pos + count) bytes.resize(pos + count);
        std::memcpy(bytes.data() + pos, buffer, count);
        pos += count;
    }
};
