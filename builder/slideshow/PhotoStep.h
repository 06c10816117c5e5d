#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/ByteStream.h"
#include "imaging/core/Bitmap.h"
#include "imaging/formats/ImageFile.h"

namespace builder {

// What appendPhoto asks of the load: orientation adjusted, unknown formats checked, and a JPEG
// that is to shrink decoded at the smallest DCT scale that still covers the new size.
imaging::FileLoadOptions photoLoadOptions(std::optional<int> percent);

// One photo of a build: loads the file (orientation adjusted, format detected by content when the
// extension fails), shrinks it to `percent` when given, and appends it to `out` as one JPEG stream
// at quality 90 with optimised Huffman tables. A photo that fails to load is stored as what the
// failed load leaves in the bitmap. `bitmap` serves every photo; its pixels are released once
// the photo is written. The load stops, failing "Cancelled", once `cancelled` returns true; it
// reserves what its decode holds from `budget` when given, waiting while the budget is short.
// Returns the load's outcome.
imaging::LoadResult appendPhoto(const std::string& path, std::optional<int> percent,
                                imaging::Bitmap& bitmap, common::ByteSink& out,
                                const std::function<bool()>& cancelled = {},
                                imaging::MemoryBudget* budget = nullptr);

}  // namespace builder
