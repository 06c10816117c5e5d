#pragma once

#include <string>

#include "imaging/core/Bitmap.h"

namespace imaging::test {

// Writes `picture` as a minimal linear DNG (demosaiced 16-bit RGB samples) with libtiff.
bool writeLinearDng(const std::string& file, const imaging::Bitmap& picture);

}  // namespace imaging::test
