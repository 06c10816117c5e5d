// One file reader on arbitrary bytes; the build names it in TW_FUZZ_DECODER (decodePng,
// decodeJpeg2000, decodeDicom, decodeRaw). A reader that reads through a file source gets the
// input as an in-memory file; one that takes bytes gets them directly.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <type_traits>

#include "FuzzLimits.h"
#include "imaging/formats/Decoders.h"

namespace {

template <class Decoder>
imaging::LoadResult decode(Decoder decoder, const uint8_t* data, size_t size,
                           imaging::Bitmap& bitmap) {
    const imaging::DecodeOptions options = fuzz::options(fuzz::thumbnail(data, size));
    if constexpr (std::is_invocable_v<Decoder, imaging::detail::FileSource&, imaging::Bitmap&,
                                      const imaging::DecodeOptions&>) {
        const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        imaging::LoadResult r;
        if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) __builtin_trap();
        {
            imaging::detail::FileSource source("/proc/self/fd/" + std::to_string(fd));
            if (!source.ok()) __builtin_trap();
            r = decoder(source, bitmap, options);
        }
        ::close(fd);
        return r;
    } else {
        return decoder(data, size, bitmap, options);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::Bitmap bitmap;
    const imaging::LoadResult r = decode(&imaging::detail::TW_FUZZ_DECODER, data, size, bitmap);
    if (r.ok && bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
