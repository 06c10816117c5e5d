// One file reader on arbitrary bytes; the build names it in TW_FUZZ_DECODER (decodePng,
// decodeJpeg2000, decodeDicom, decodeRaw). Readers that read through a file get the bytes as one.
#include <type_traits>

#include "FuzzFile.h"
#include "FuzzLimits.h"
#include "imaging/formats/Decoders.h"

namespace {

template <typename Decoder>
imaging::LoadResult run(Decoder decoder, const uint8_t* data, size_t size, imaging::Bitmap& bitmap,
                        const imaging::DecodeOptions& options) {
    if constexpr (std::is_invocable_v<Decoder, const uint8_t*, size_t, imaging::Bitmap&,
                                      const imaging::DecodeOptions&>) {
        return decoder(data, size, bitmap, options);
    } else {
        const auto source = fuzz::asFile(data, size);
        if (!source) return {};
        return decoder(*source, bitmap, options);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::Bitmap bitmap;
    const imaging::LoadResult r = run(&imaging::detail::TW_FUZZ_DECODER, data, size, bitmap,
                                      fuzz::options(fuzz::thumbnail(data, size)));
    if (r.ok && bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
