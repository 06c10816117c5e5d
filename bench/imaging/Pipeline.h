#pragma once

#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "imaging/core/Bitmap.h"

namespace imaging::bench {

// The builder's per-photo step: load (orientation adjusted, DCT scale no smaller than the target),
// bicubic resample to `percent` (100: no resample), encode at quality 90 with optimised tables.
// Returns the encoded size.
size_t buildStep(const std::string& path, int percent, common::MemoryStream& out);

// A grid thumbnail: fitted into 155 x 134, orientation applied.
Bitmap thumbnail(const std::string& path);

// The photos of a corpus folder (TW_CORPUS or /work/corpus by default, then photos/).
std::vector<std::string> corpusPhotos(const char* argvFolder = nullptr);

}  // namespace imaging::bench
