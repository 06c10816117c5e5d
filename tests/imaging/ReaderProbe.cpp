// Runs one of the JPEG 2000, DICOM, camera raw or ImageMagick readers on a file, chosen by its
// extension, and reports the outcome and the process's peak memory: the readers measured apart
// from how loadFromFile opens the file.
//   imaging_reader_probe thumb|full PATH [DECODE_BUDGET_MB]
// Prints: ok WIDTH HEIGHT FULL_WIDTH FULL_HEIGHT PEAK_KB, then the message on the next line.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/formats/Decoders.h"

int main(int argc, char** argv) {
    using namespace imaging;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s thumb|full PATH [DECODE_BUDGET_MB]\n", argv[0]);
        return 2;
    }
    DecodeOptions options;
    if (std::strcmp(argv[1], "thumb") == 0) {
        options.boxWidth = 160;
        options.boxHeight = 120;
    }
    if (argc > 3) options.limits.decodeBytes = uint64_t(std::atoll(argv[3])) << 20;
    const std::string path = argv[2];
    const size_t dot = path.find_last_of('.');
    const detail::FormatChoice choice = detail::formatByExtension(
        dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1));
    Bitmap bitmap;
    LoadResult result;
    const detail::FileSource source(path);
    if (!source.ok()) {
        result.message = source.message();
    } else {
        switch (choice.codec) {
            case detail::Codec::Jpeg2000:
                result = detail::decodeJpeg2000(source, bitmap, options);
                break;
            case detail::Codec::Dicom:
                result = detail::decodeDicom(source, bitmap, options);
                break;
            case detail::Codec::Raw:
                result = detail::decodeRaw(source, bitmap, options);
                break;
            case detail::Codec::Magick:
                result = detail::decodeMagick(source, choice.magick, bitmap, options);
                break;
            default:
                result.message = "Not a format of these readers";
        }
    }
    if (!result.ok) bitmap = Bitmap(1, 1, 3);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %d %d %d %d %ld\n%s\n", result.ok ? 1 : 0, bitmap.width, bitmap.height,
                result.fullWidth, result.fullHeight, long(usage.ru_maxrss), result.message.c_str());
    return 0;
}
