/*
 * Creates, if absent, the user's temporary folder with mode 0700, then checks with lstat that it
 * is a directory owned by this user, takes away any group or other permission bits, and returns
 * its path with a trailing slash.
 */
#include "platform/io/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform {

std::string privateTempFolder() {
    const char* env = std::getenv("TMPDIR");
    // A set, non-empty $TMPDIR is used with its trailing slashes removed (a lone "/" stays);
    // otherwise /tmp is used.
    std::string base = env && *env ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/tarnwick-" + std::to_string(::getuid());

    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Cannot create the temporary folder \"" + folder + "\". " +
                                 std::strerror(errno));
    }
    struct stat st {};
    // lstat does not follow links, so a link at this name fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &st) != 0) {
        throw std::runtime_error("Cannot use the temporary folder \"" + folder + "\". " +
                                 std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        throw std::runtime_error("The temporary folder \"" + folder +
                                 "\" is not a folder of this user; it is not used.");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error("The temporary folder \"" + folder +
                                 "\" is open to other users and cannot be closed.");
    }
    return folder + "/";
}

}  // namespace platform
