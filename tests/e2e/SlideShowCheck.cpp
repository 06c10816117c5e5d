// Checks a slide show from outside: it must start with the player's bytes, hold a readable store,
// and every photo must decode as a JPEG. Prints "count N", then one line per photo:
// "NAME<TAB>WIDTH<TAB>HEIGHT<TAB>DPI". Exits 1 with a reason on the first fault.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "imaging/core/Jpeg.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "store/PhotoStore.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int fail(const std::string& why) {
    std::cerr << "slide show check: " << why << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: SlideShowCheck SLIDESHOW PLAYER");
    const std::string show = slurp(argv[1]), player = slurp(argv[2]);
    if (player.empty()) return fail("the player file is empty or missing");
    if (show.compare(0, player.size(), player) != 0) return fail("the player's bytes differ");
    try {
        platform::FileStream file(argv[1], platform::FileMode::OpenRead);
        const store::StoreIndex index = store::readStore(file);
        if (index.storeStart != player.size()) return fail("StoreStart is not the player's size");
        const auto names = platform::decodeLines(index.nameBlock);
        if (names.size() != index.photoCount) return fail("names and photo count differ");
        std::cout << "count " << index.photoCount << "\n";
        for (uint32_t i = 0; i < index.photoCount; ++i) {
            file.seek(store::readPosition(index, i));
            imaging::Bitmap bitmap;
            const auto result = imaging::loadJpegFromStream(file, bitmap);
            if (!result) return fail("photo " + std::to_string(i) + ": " + result.message);
            std::cout << names[i] << '\t' << bitmap.width << '\t' << bitmap.height << '\t'
                      << bitmap.dpiX << "\n";
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
