#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace common {
class ByteSource;
}

namespace player {

// Where one photo's bytes lie in the slide-show file: from its read position up to the next
// photo's data or the store's final four bytes.
struct PhotoRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The range of every photo, in store order (FileOffsets[0] is the base position). A range never
// reaches past the photo data; a photo that lies outside the file gets an empty range.
std::vector<PhotoRange> photoRanges(const std::vector<uint32_t>& FileOffsets, uint64_t fileSize);

// Reads a range of an open file without moving any stream's position: safe on any thread. An
// empty result is a failed read.
std::string readRange(int fd, PhotoRange range);

// Reads a range through `stream` (the caller keeps other threads off the stream meanwhile).
std::string readRange(common::ByteSource& stream, PhotoRange range);

}  // namespace player
