/*
 * Reads the bytes of a range [begin, end) into a string, looping until all of them arrive. A
 * failed or short read yields an empty string, and so does a range of zero bytes.
 */
#include "player/PhotoBytes.h"

#include <unistd.h>

#include <cerrno>

#include "common/ByteStream.h"

namespace player {

std::string readRange(int fd, PhotoRange range) {
    std::string bytes(size_t(range.end - range.begin), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(range.begin + done));
        // An interrupted call is retried; end of file or any other error fails the whole read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        done += size_t(n);
    }
    return bytes;
}

std::string readRange(common::ByteSource& stream, PhotoRange range) {
    std::string bytes(size_t(range.end - range.begin), '\0');
    stream.seek(range.begin);
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = stream.read(bytes.data() + done, bytes.size() - done);
        // A read of nothing is taken as end of data or failure.
        if (n == 0) return {};
        done += n;
    }
    return bytes;
}

}  // namespace player
