#include "builder/build/PlayerCopy.h"

#include <sys/stat.h>

#include "builder/build/BuildRules.h"
#include "platform/io/FileStream.h"

namespace builder {
namespace {

// True for an existing file only; a folder of that name does not count.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The player's permission bits, without set-id bits, and writable by its owner so that the build
// can append the store behind the copy.
void takePermissions(const platform::FileStream& player, const platform::FileStream& target) {
    struct stat st {};
    if (::fstat(player.handle(), &st) != 0) return;
    // A target on a file system without modes, or owned by another user, keeps what it has.
    (void)::fchmod(target.handle(), (st.st_mode & 0777) | S_IWUSR);
}

}  // namespace

std::string playerPath(const std::string& builderFolder) {
    return withSeparator(builderFolder) + kPlayerFileName;
}

int64_t getFileSizeByPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_size);
}

std::string initExe(const AskTarget& askTarget, const std::string& builderFolder) {
    bool ok = true;
    const std::optional<std::string> chosen = askTarget();
    if (!chosen) return {};
    const std::string player = playerPath(builderFolder);
    const std::string& target = *chosen;
    if (!fileExists(player)) return {};

    // Held in a signed 32-bit integer: a player of 2 GiB or more never passes the size test.
    const auto playerSize = int32_t(uint32_t(uint64_t(getFileSizeByPath(player))));
    {
        platform::FileStream playerStream(player, platform::FileMode::OpenRead);
        platform::FileStream targetStream(target, platform::FileMode::Create);
        takePermissions(playerStream, targetStream);
        struct SizeTest {
            platform::FileStream& stream;
            int32_t expected;
            bool& ok;
            // Runs on every path while the target is open, as its clean-up does.
            ~SizeTest() {
                try {
                    ok = int64_t(expected) == int64_t(stream.size());
                } catch (...) {
                    ok = false;
                }
            }
        } sizeTest{targetStream, playerSize, ok};
        playerStream.seek(0);
        targetStream.copyFrom(playerStream, playerStream.size());
    }
    return ok ? target : std::string();
}

}  // namespace builder
