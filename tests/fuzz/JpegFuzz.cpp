// The JPEG path as the player and the grid take it: the start search from a stream position,
// the EXIF block and its orientation, the decode at full size or a thumbnail's DCT scale.
#include <cstdint>
#include <string>

#include "FuzzLimits.h"
#include "common/ByteStream.h"
#include "imaging/core/Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const imaging::ExifInfo exif = imaging::parseExifTiff(data, size);
    if (exif.orientation < 1 || exif.orientation > 8) __builtin_trap();

    common::MemoryStream stream(data, size);
    imaging::Bitmap bitmap;
    const imaging::LoadResult r =
        imaging::loadJpegFromStream(stream, bitmap, fuzz::options(fuzz::thumbnail(data, size)));
    // A failed load leaves the 1 x 1 picture; a good one as many bytes as its size says.
    if (!r.ok && (bitmap.width != 1 || bitmap.height != 1)) __builtin_trap();
    if (bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
