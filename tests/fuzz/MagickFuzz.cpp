// The ImageMagick entry with each coder the format table forces; the first byte picks the coder,
// the rest is the file.
#include <iterator>

#include "FuzzFile.h"
#include "FuzzLimits.h"
#include "imaging/formats/Decoders.h"

namespace {
const char* const kCoders[] = {"TIFF", "GIF", "BMP", "ICO",  "CUR", "WMF", "PCX",
                               "DCX",  "TGA", "PNM", "WBMP", "PSD", "PSB", "FAX"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* coder = kCoders[data[0] % std::size(kCoders)];
    const auto source = fuzz::asFile(data + 1, size - 1);
    if (!source) return 0;
    imaging::Bitmap bitmap;
    const imaging::LoadResult r = imaging::detail::decodeMagick(
        *source, coder, bitmap, fuzz::options(fuzz::thumbnail(data, size)));
    if (r.ok && bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * bitmap.channels)
        __builtin_trap();
    return 0;
}
