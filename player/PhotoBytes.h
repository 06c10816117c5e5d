#pragma once

#include <string>

#include "store/PhotoStore.h"

namespace common {
class ByteSource;
}

namespace player {

using store::PhotoRange;

// Reads a range of an open file without moving any stream's position: safe on any thread. An
// empty result is a failed read.
std::string readRange(int fd, PhotoRange range);

// Reads a range through `stream` (the caller keeps other threads off the stream meanwhile).
std::string readRange(common::ByteSource& stream, PhotoRange range);

}  // namespace player
