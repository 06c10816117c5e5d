#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/Jpeg.h"

namespace fuzz {

// A decode under fuzzing may take no more than 64 MB, far below the run's -malloc_limit_mb and
// -rss_limit_mb, so an input that gets past the limits is reported as out of memory instead of
// passing. TW_FUZZ_DECODE_MB raises it, for the check that a planted bomb is reported.
inline imaging::DecodeOptions options(bool thumbnail) {
    imaging::DecodeOptions o;
    static const uint64_t megabytes = [] {
        const char* text = std::getenv("TW_FUZZ_DECODE_MB");
        return text && *text ? std::strtoull(text, nullptr, 10) : 64;
    }();
    o.limits.decodeBytes = megabytes << 20;
    o.adjustOrientation = true;
    if (thumbnail) o.boxWidth = o.boxHeight = 160;
    return o;
}

// The last byte of an input chooses between a full load and a thumbnail.
inline bool thumbnail(const uint8_t* data, size_t size) { return size > 0 && data[size - 1] & 1; }

}  // namespace fuzz
