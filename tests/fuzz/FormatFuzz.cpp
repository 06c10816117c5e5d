// One file reader on arbitrary bytes; the build names it in TW_FUZZ_DECODER (decodePng,
// decodeJpeg2000, decodeDicom, decodeRaw).
#include "FuzzLimits.h"
#include "imaging/formats/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::Bitmap bitmap;
    const imaging::LoadResult r = imaging::detail::TW_FUZZ_DECODER(
        data, size, bitmap, fuzz::options(fuzz::thumbnail(data, size)));
    if (r.ok && bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
