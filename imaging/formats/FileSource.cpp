/*
 * Opens a photo file through openRegularFile and records its size once, at construction, so size()
 * does not follow later changes to the file. Reads go through pread at explicit offsets; the
 * sequential read of the ByteSource side is a readAt at position_ that then advances by the bytes
 * actually read.
 */
#include "imaging/formats/FileSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "imaging/formats/ImageFile.h"

namespace imaging::detail {

FileSource::FileSource(const std::string& path) : path_(path) {
    fd_ = openRegularFile(path, message_);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        message_ = "Stream read error";
        return;
    }
    size_ = uint64_t(st.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

size_t FileSource::readAt(uint64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, off_t(offset + done));
        // An interrupted call is retried at the same offset, and any other error throws. A zero
        // return means end of file, so the count comes back short only there.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Stream read error");
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

size_t FileSource::read(void* buffer, size_t count) {
    const size_t n = readAt(position_, buffer, count);
    position_ += n;
    return n;
}

}  // namespace imaging::detail
