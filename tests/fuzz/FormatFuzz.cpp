// One file reader on arbitrary bytes; the build names it in TW_FUZZ_DECODER (decodePng,
// decodeJpeg2000, decodeDicom, decodeRaw). Readers that read through a file get the bytes as one.
#include <type_traits>

#include "FuzzFile.h"
#include "FuzzLimits.h"
#include "imaging/formats/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imaging;
    Bitmap bitmap;
    const DecodeOptions options = fuzz::options(fuzz::thumbnail(data, size));
    constexpr auto decoder = &detail::TW_FUZZ_DECODER;
    LoadResult r;
    if constexpr (std::is_invocable_v<decltype(decoder), const uint8_t*, size_t, Bitmap&,
                                      const DecodeOptions&>) {
        r = decoder(data, size, bitmap, options);
    } else {
        const auto source = fuzz::asFile(data, size);
        if (!source) return 0;
        r = decoder(*source, bitmap, options);
    }
    if (r.ok && bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
