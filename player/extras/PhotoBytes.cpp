/*
 * Turns the store's read positions into byte ranges of the slide-show file, then reads one range
 * either with pread on a descriptor or by seeking a ByteSource. photoRanges comes first; both
 * readers give an empty string when a read fails.
 */
#include "player/extras/PhotoBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/ByteStream.h"
#include "store/PhotoStore.h"

namespace player {

std::vector<PhotoRange> photoRanges(const std::vector<uint32_t>& FileOffsets, uint64_t fileSize) {
    const uint64_t dataEnd = fileSize >= 4 ? fileSize - 4 : 0;  // StoreStart closes the file
    std::vector<uint64_t> starts;
    for (size_t i = 0; i < FileOffsets.size(); ++i)
        starts.push_back(store::readPosition(FileOffsets, i));
    std::vector<uint64_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());

    std::vector<PhotoRange> ranges;
    for (uint64_t begin : starts) {
        // The next photo's JPEG begins 12 bytes after its read position.
        uint64_t end = dataEnd;
        // upper_bound skips equal starts, so duplicate read positions both end at the next larger
        // one. Example: fileSize 1000 with starts 100 and 400 gives [100, 412) and [400, 996); a
        // start at or past the end gets an empty range.
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), begin);
        if (next != sorted.end()) end = std::min(end, *next + 12);
        ranges.push_back(begin < end ? PhotoRange{begin, end} : PhotoRange{begin, begin});
    }
    return ranges;
}

std::string readRange(int fd, PhotoRange range) {
    std::string bytes(size_t(range.end - range.begin), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(range.begin + done));
        // A signal interruption retries; an error, or end of file before the range is full, gives
        // the empty result.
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
        if (n == 0) return {};
        done += n;
    }
    return bytes;
}

}  // namespace player
