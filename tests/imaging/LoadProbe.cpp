// Loads one file the way the grid (thumb) or the build (full) does and reports the outcome and
// the process's peak memory, for tests that must measure a load apart from their own process.
//   imaging_load_probe thumb|full PATH [DECODE_BUDGET_MB]
// Prints: ok WIDTH HEIGHT FULL_WIDTH FULL_HEIGHT PEAK_KB, then the message on the next line.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/formats/ImageFile.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s thumb|full PATH [DECODE_BUDGET_MB]\n", argv[0]);
        return 2;
    }
    imaging::FileLoadOptions options;
    if (std::strcmp(argv[1], "thumb") == 0) {
        options.boxWidth = 160;
        options.boxHeight = 120;
    }
    if (argc > 3) options.limits.decodeBytes = uint64_t(std::atoll(argv[3])) << 20;
    imaging::Bitmap bitmap;
    const imaging::LoadResult result = imaging::loadFromFile(argv[2], bitmap, options);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %d %d %d %d %ld\n%s\n", result.ok ? 1 : 0, bitmap.width, bitmap.height,
                result.fullWidth, result.fullHeight, long(usage.ru_maxrss), result.message.c_str());
    return 0;
}
