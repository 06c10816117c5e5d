// Writes the hostile files into a folder, for scripts that measure the real programs over them.
// usage: hostile_folder FOLDER

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "HostileFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::vector<std::string> paths = imaging::hostile::writeHostileFolder(argv[1], false);
    for (const std::string& path : imaging::hostile::writeLargeFileFolder(argv[1]))
        paths.push_back(path);
    for (const std::string& path : imaging::hostile::writeFormatFamilies(argv[1]))
        paths.push_back(path);
    for (const std::string& path : paths) std::printf("%s\n", path.c_str());
    return 0;
}
