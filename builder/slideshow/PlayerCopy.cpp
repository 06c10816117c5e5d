#include "builder/slideshow/PlayerCopy.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "builder/slideshow/BuildRules.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"

namespace builder {
namespace {

// True for an existing file only; a folder of that name does not count.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string quoted(const std::string& path) { return "\"" + platform::displayText(path) + "\""; }

}  // namespace

std::string playerPath(const std::string& builderFolder) {
    return withSeparator(builderFolder) + kPlayerFileName;
}

int64_t getFileSizeByPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_size);
}

bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::unique_ptr<ReplacingFile> initExe(const AskTarget& askTarget,
                                       const std::string& builderFolder) {
    const std::optional<std::string> chosen = askTarget();
    if (!chosen) return nullptr;
    const std::string player = playerPath(builderFolder);
    const std::string& target = *chosen;
    if (!fileExists(player)) {
        throw std::runtime_error("Cannot create the slide show: the player file " + quoted(player) +
                                 " is missing. Install the builder again.");
    }
    // Held in a signed 32-bit integer: a player of 2 GiB or more never passes the size test.
    const int64_t fullSize = getFileSizeByPath(player);
    const auto playerSize = int32_t(uint32_t(uint64_t(fullSize)));
    if (int64_t(playerSize) != fullSize) {
        throw std::runtime_error("Cannot create the slide show: the player file " + quoted(player) +
                                 " is " + std::to_string(fullSize) +
                                 " bytes long; it must be smaller than 2 GiB.");
    }
    if (sameFile(target, player)) {
        throw std::runtime_error("Cannot create the slide show " + quoted(target) +
                                 ": it is the player file that every slide show is made from. "
                                 "Choose another name.");
    }

    auto out = std::make_unique<ReplacingFile>(target);
    platform::FileStream playerStream(player, platform::FileMode::OpenRead);
    platform::FileStream& copy = out->stream();
    try {
        playerStream.seek(0);
        copy.copyFrom(playerStream, playerStream.size());
    } catch (const platform::StreamError& e) {
        // The read or the write: the message names both files.
        throw std::runtime_error("Cannot copy the player file " + quoted(player) +
                                 " into the slide show " + quoted(target) + ". " +
                                 systemReason(e.error()));
    }
    if (int64_t(copy.size()) != int64_t(playerSize)) {
        throw std::runtime_error("Cannot create the slide show " + quoted(target) +
                                 ": the copy of the player file " + quoted(player) +
                                 " does not have its size.");
    }
    // Startable like the player, and writable by its owner so that a later build can replace it.
    struct stat st {};
    if (::fstat(playerStream.handle(), &st) == 0) out->setMode((st.st_mode & 0777) | S_IWUSR);
    return out;
}

}  // namespace builder
