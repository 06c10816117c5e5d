// Writes a slide show without the builder: the player's bytes, then a store of the given JPEG
// files as they are, each named by its file name.
// usage: MakeShow OUT PLAYER JPEG...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "platform/io/CodePage.h"
#include "store/PhotoStore.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: MakeShow OUT PLAYER JPEG...\n";
        return 1;
    }
    common::MemoryStream file(slurp(argv[2]));
    file.seek(file.size());
    common::MemoryStream data;
    std::vector<uint32_t> offsets;
    std::vector<std::string> names;
    for (int i = 3; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string bytes = slurp(path);
        offsets.push_back(uint32_t(data.size()));
        data.write(bytes.data(), bytes.size());
        names.push_back(path.substr(path.find_last_of('/') + 1));
    }
    data.seek(0);
    try {
        store::appendStore(file, platform::encodeLines(names), offsets, data, data.size());
    } catch (const std::exception& e) {
        std::cerr << "MakeShow: " << e.what() << "\n";
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
    return out ? 0 : 1;
}
