#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/ByteStream.h"
#include "imaging/core/Bitmap.h"
#include "imaging/formats/ImageFile.h"

namespace builder {

// Optimised Huffman tables take two passes: the encoder keeps every coefficient of the picture,
// about its RGB size again. Up to this much (a 110 MP picture: a 100 MP camera photo and every
// smaller one) they are used; a larger picture is written with the standard tables in one pass,
// so a huge picture is never held twice over while it is written.
inline constexpr uint64_t kOptimizedHuffmanBytes = uint64_t(330) << 20;

// Whether a width x height photo is written with optimised Huffman tables.
bool optimizedHuffmanFits(int width, int height);

// What appendPhoto asks of the load: orientation adjusted, unknown formats checked, and a JPEG
// that is to shrink decoded at the smallest DCT scale that still covers the new size.
imaging::FileLoadOptions photoLoadOptions(std::optional<int> percent);

// One photo of a build: loads the file (orientation adjusted, format detected by content when the
// extension fails), shrinks it to `percent` when given, and appends it to `out` as one JPEG stream
// at quality 90 with optimised Huffman tables. A photo that fails to load is stored as what the
// failed load leaves in the bitmap. `bitmap` serves every photo; its pixels are released once
// the photo is written. The load stops, failing "Cancelled", once `cancelled` returns true; it
// reserves what its decode holds from `budget` when given, waiting while the budget is short,
// and then what the photo holds until it is written.
// Returns the load's outcome.
imaging::LoadResult appendPhoto(const std::string& path, std::optional<int> percent,
                                imaging::Bitmap& bitmap, common::ByteSink& out,
                                const std::function<bool()>& cancelled = {},
                                imaging::MemoryBudget* budget = nullptr);

}  // namespace builder
