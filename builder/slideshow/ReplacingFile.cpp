#include "builder/slideshow/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/io/CodePage.h"

namespace builder {
namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link at its end followed, also one that leads nowhere yet.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) return current;
        link.resize(size_t(n));
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    throw std::runtime_error(fileError("Cannot create file", path, ELOOP));
}

// Per class of users: what it may have on the new file, given its bits on the replaced one.
mode_t allowedBy(mode_t replaced) {
    mode_t allowed = 0;
    for (const mode_t shift : {6, 3, 0}) {
        const mode_t bits = (replaced >> shift) & 7;
        allowed |= (bits | ((bits & 4) ? 1 : 0)) << shift;
    }
    return allowed;
}

}  // namespace

std::string systemReason(int error) {
    std::string reason = error ? std::strerror(error) : "Unknown error";
    if (reason.back() != '.') reason += '.';
    return reason;
}

std::string fileError(const std::string& what, const std::string& path, int error) {
    return what + " \"" + platform::displayText(path) + "\". " + systemReason(error);
}

ReplacingFile::ReplacingFile(const std::string& target)
    : target_(target), replaced_(followLinks(target)) {
    struct stat st {};
    if (::stat(replaced_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            throw std::runtime_error(
                fileError("Cannot create file", target_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
        }
        // A file the user may not write is not replaced, though its folder would allow it.
        if (::access(replaced_.c_str(), W_OK) != 0)
            throw std::runtime_error(fileError("Cannot create file", target_, errno));
        existing_ = Existing{st.st_dev, st.st_ino, st.st_mode};
        try {
            held_ = std::make_unique<platform::FileStream>(replaced_, platform::FileMode::OpenRead);
        } catch (const platform::StreamError& e) {
            throw std::runtime_error(fileError("Cannot open file", target_, e.error()));
        }
    }
    // Hidden, and short enough for the longest name the target itself may have.
    const std::string pattern =
        folderOf(replaced_) + "/." + nameOf(replaced_).substr(0, 200) + ".XXXXXX";
    try {
        stream_ = std::make_unique<platform::FileStream>(pattern, platform::FileMode::CreateUnique);
    } catch (const platform::StreamError& e) {
        throw std::runtime_error(fileError("Cannot create file", target_, e.error()));
    }
    newPath_ = stream_->path();
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && stream_) ::unlink(newPath_.c_str());
}

bool ReplacingFile::isFile(dev_t device, ino_t inode) const {
    return existing_ && existing_->device == device && existing_->inode == inode;
}

void ReplacingFile::setMode(mode_t mode) {
    mode &= 0777;
    if (existing_) mode &= allowedBy(existing_->mode);
    // A file system without modes keeps what it has.
    (void)::fchmod(stream_->handle(), mode);
}

void ReplacingFile::commit() {
    if (::fsync(stream_->handle()) != 0)
        throw std::runtime_error(fileError("Cannot write file", target_, errno));
    if (::rename(stream_->path().c_str(), replaced_.c_str()) != 0)
        throw std::runtime_error(fileError("Cannot create file", target_, errno));
    committed_ = true;
    stream_.reset();
    held_.reset();
    const int folder = ::open(folderOf(replaced_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);  // the rename itself; the new contents are on the disk already
        ::close(folder);
    }
}

}  // namespace builder
