/*
 * Gives file I/O on a POSIX descriptor with its own read/write position and an exclusive,
 * non-blocking `flock` held for the object's lifetime. The constructor opens or creates the file
 * as the mode asks and rejects directories, plus anything that is not a regular file when reading.
 * It then locks the file and, for `Create`, truncates it, closing the descriptor and throwing
 * `StreamError` with the errno at any failed step. Reads and writes use `pread`/`pwrite` at
 * `position_`, so the kernel's file offset is never moved.
 */
#include "platform/io/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

[[noreturn]] void fail(const char* verb, const std::string& path, int error) {
    throw StreamError(std::string("Cannot ") + verb + " file \"" + path + "\". " + reason(error),
                      error);
}

}  // namespace

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
    const bool create = mode == FileMode::Create;
    const char* verb = create || mode == FileMode::CreateUnique ? "create" : "open";
    const bool readOnly = mode == FileMode::OpenRead;
    if (mode == FileMode::CreateUnique) {
        // `mkostemp` rewrites the template in `path_` in place, so afterwards `path_` holds the
        // name that was actually created.
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
    } else {
        int flags = O_CLOEXEC | (readOnly ? O_RDONLY : O_RDWR);
        if (create) flags |= O_CREAT;
        // A file to read is opened without blocking and must be a regular file: a FIFO or device
        // in its place is refused instead of waiting forever.
        if (readOnly) flags |= O_NONBLOCK | O_NOCTTY;
        fd_ = ::open(path.c_str(), flags, 0666);
    }
    if (fd_ < 0) fail(verb, path_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        // `st` starts zeroed, so if `fstat` fails the directory test is false and the real errno
        // is reported.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fail(verb, path_, error);
    }
    if (readOnly) {
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw StreamError("Cannot open file \"" + path_ + "\". Not a regular file.", ENODEV);
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is reported as EBUSY, not as the would-block error.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd_);
        fail(verb, path_, error);
    }
    // Truncating only after the lock is taken leaves the contents of a file that another holder
    // has locked untouched.
    if (create && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        ::close(fd_);
        fail(verb, path_, error);
    }
}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

uint64_t FileStream::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw StreamError("Stream read error", errno);
    return uint64_t(st.st_size);
}

// Only stores the position and makes no call; a position past the end makes the following reads
// return 0 bytes.
void FileStream::seek(uint64_t position) { position_ = position; }

size_t FileStream::read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Loops until `count` bytes are read or end of file is reached (`pread` returning 0), retrying
    // on EINTR; near the end of the file the result is shorter than `count`.
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, off_t(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw StreamError("Stream read error", errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    position_ += done;
    return done;
}

void FileStream::readBuffer(void* buffer, size_t count) {
    // A short read throws without an errno.
    if (read(buffer, count) != count) throw StreamError("Stream read error");
}

void FileStream::write(const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, in + done, count - done, off_t(position_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as ENOSPC. `position_` still advances by the bytes
        // already written before the throw.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            position_ += done;
            throw StreamError("Stream write error", error);
        }
        done += size_t(n);
    }
    position_ += done;
}

uint64_t FileStream::copyFrom(FileStream& source, uint64_t count) {
    // A count of 0 copies the whole source from its start; any other count copies from the
    // source's current position.
    if (count == 0) {
        source.seek(0);
        count = source.size();
    }
    std::vector<uint8_t> buffer(size_t(1) << 20);
    for (uint64_t left = count; left > 0;) {
        // The copy goes in chunks of at most 1 MiB: 2.5 MiB is copied as 1, 1 and 0.5 MiB. If the
        // source runs short, `readBuffer` throws after the earlier chunks have already been
        // written.
        const size_t chunk = left < buffer.size() ? size_t(left) : buffer.size();
        source.readBuffer(buffer.data(), chunk);
        write(buffer.data(), chunk);
        left -= chunk;
    }
    return count;
}

}  // namespace platform
