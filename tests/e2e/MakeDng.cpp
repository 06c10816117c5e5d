// Writes a camera-raw fixture: the picture of SOURCE as a linear DNG at OUT.
#include <iostream>

#include "../imaging/DngWriter.h"
#include "imaging/formats/ImageFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: e2e_make_dng SOURCE OUT.dng\n";
        return 2;
    }
    imaging::Bitmap picture;
    const auto result = imaging::loadFromFile(argv[1], picture);
    if (!result) {
        std::cerr << result.message << "\n";
        return 1;
    }
    return imaging::test::writeLinearDng(argv[2], picture) ? 0 : 1;
}
