#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/formats/FileSource.h"

namespace fuzz {

// The input as an open file, the way a reader sees a photo: a file in memory, opened by its name
// in /proc. Null when it cannot be made.
inline std::unique_ptr<imaging::detail::FileSource> asFile(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    std::unique_ptr<imaging::detail::FileSource> source;
    if (done == size)
        source =
            std::make_unique<imaging::detail::FileSource>("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (source && !source->ok()) source.reset();
    return source;
}

}  // namespace fuzz
