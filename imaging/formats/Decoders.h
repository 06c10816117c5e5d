#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/core/Bitmap.h"
#include "imaging/core/Jpeg.h"
#include "imaging/formats/FileSource.h"

// The readers behind loadFromFile. Each decodes one file into `bitmap`, read through its source
// or (readers still taking bytes) held in memory, and reports the orientation tag it found (ignored
// unless adjustment is asked). None of them keeps state between calls.
namespace imaging::detail {

enum class Codec { None, Jpeg, Png, Jpeg2000, Raw, Dicom, Magick };

struct FormatChoice {
    Codec codec = Codec::None;
    const char* magick = nullptr;  // Magick++ format name for Codec::Magick
    // A Magick++ reader tried after every other has failed: one that takes any bytes (a
    // headerless fax stream), so it must not stand in the way of the content check.
    const char* lastResort = nullptr;
};

// By extension (without the dot, any case); Codec::None when not a listed format.
FormatChoice formatByExtension(std::string_view extension);
// By the first bytes of the content; Codec::None when no signature matches.
FormatChoice formatByContent(const uint8_t* data, size_t size);

// Every reader checks its cost against options.limits and options.budget (admitDecode) before it
// allocates pixels; a reader that decodes at a reduced size sets LoadResult::fullWidth/fullHeight.
// From the source's present position (the PNG signature), read through libpng's read callback.
LoadResult decodePng(FileSource& source, Bitmap& bitmap, const DecodeOptions& options);
// The readers below read through `source` (never the whole file into memory) and count what they
// keep of it in their estimate.
LoadResult decodeJpeg2000(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options);
LoadResult decodeRaw(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options);
LoadResult decodeDicom(const FileSource& source, Bitmap& bitmap, const DecodeOptions& options);
// ImageMagick: waits while other decodes hold the library's pixel caches; a failure of those
// shared caches while others held them sets LoadResult::retry.
LoadResult decodeMagick(const FileSource& source, const char* format, Bitmap& bitmap,
                        const DecodeOptions& options);

}  // namespace imaging::detail
