#include "imaging/formats/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/core/Resample.h"
#include "imaging/formats/Decoders.h"
#include "imaging/formats/FileSource.h"

namespace imaging {

namespace {

// The whole file in memory; every reader works on the bytes. Opened without blocking, so that a
// FIFO, device or socket put in a photo's place is refused instead of waiting forever; a file
// larger than any photo is refused by its size before anything is read.
bool readWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& data,
                   std::string& message) {
    const int fd = openRegularFile(path, message);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) message = "Stream read error";
    if (ok && uint64_t(st.st_size) > maxBytes) {
        ok = false;
        message = "File too large for a photo: " + path;
    }
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t have = 0;
        while (have < data.size()) {
            const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += size_t(n);
        }
        data.resize(have);
        if (have < size_t(st.st_size)) {
            ok = false;
            message = "Stream read error";
        }
    }
    ::close(fd);
    return ok;
}

LoadResult decodeWith(detail::FormatChoice choice, const std::vector<uint8_t>& data,
                      const detail::FileSource& source, Bitmap& bitmap,
                      const FileLoadOptions& options) {
    using detail::Codec;
    LoadResult r;
    try {
        switch (choice.codec) {
            case Codec::Jpeg:
                return decodeJpeg(data.data(), data.size(), bitmap, options);
            case Codec::Png:
                r = detail::decodePng(data.data(), data.size(), bitmap, options);
                break;
            case Codec::Jpeg2000:
                r = detail::decodeJpeg2000(source, bitmap, options);
                break;
            case Codec::Dicom:
                r = detail::decodeDicom(source, bitmap, options);
                break;
            case Codec::Raw:
                r = detail::decodeRaw(source, bitmap, options);
                break;
            case Codec::Magick:
                r = detail::decodeMagick(source, choice.magick, bitmap, options);
                break;
            case Codec::None:
                r.message = "Unknown file format";
                break;
        }
    } catch (const std::exception& e) {
        r = LoadResult{};
        r.message = e.what();
    }
    if (!r.ok) return r;
    // A reader that decoded at a reduced resolution reports the full size itself.
    if (r.fullWidth <= 0 || r.fullHeight <= 0) {
        r.fullWidth = bitmap.width;
        r.fullHeight = bitmap.height;
    }
    // Orientation (the raw reader turns its own picture), then the thumbnail fit.
    if (options.adjustOrientation && choice.codec != Codec::Raw) {
        applyOrientation(bitmap, r.orientation);
        if (r.orientation >= 5 && r.orientation <= 8) std::swap(r.fullWidth, r.fullHeight);
    }
    if (options.boxWidth > 0 && options.boxHeight > 0 &&
        (bitmap.width > options.boxWidth || bitmap.height > options.boxHeight)) {
        if (int64_t(bitmap.width) * options.boxHeight >= int64_t(bitmap.height) * options.boxWidth)
            bitmap = resample(bitmap, options.boxWidth, -1, Filter::Bicubic);
        else
            bitmap = resample(bitmap, -1, options.boxHeight, Filter::Bicubic);
    }
    return r;
}

}  // namespace

int openRegularFile(const std::string& path, std::string& message) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        message = std::string("Cannot open file \"") + path + "\". " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        message = "Not a regular file: " + path;
        return -1;
    }
    // A regular file never blocks; reads go on in the ordinary mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

LoadResult loadFromFile(const std::string& path, Bitmap& bitmap, const FileLoadOptions& options) {
    LoadResult result;
    std::vector<uint8_t> data;
    if (!readWholeFile(path, options.limits.maxFileBytes, data, result.message)) {
        setFailedPicture(bitmap);
        return result;
    }
    const detail::FileSource source(path);
    if (!source.ok()) {
        result.message = source.message();
        setFailedPicture(bitmap);
        return result;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    std::string_view extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = std::string_view(path).substr(dot + 1);

    const detail::FormatChoice byExtension = detail::formatByExtension(extension);
    if (byExtension.codec != detail::Codec::None) {
        result = decodeWith(byExtension, data, source, bitmap, options);
        if (result.ok) return result;
    } else {
        result.message = "Unknown file extension";
    }
    if (options.checkUnknown) {
        detail::FormatChoice byContent = detail::formatByContent(data.data(), data.size());
        // No signature of ours: camera raw files are recognised by LibRaw itself.
        if (byContent.codec == detail::Codec::None) byContent.codec = detail::Codec::Raw;
        if (byContent.codec != byExtension.codec ||
            (byContent.magick && byExtension.magick &&
             std::strcmp(byContent.magick, byExtension.magick) != 0)) {
            LoadResult second = decodeWith(byContent, data, source, bitmap, options);
            if (second.ok) return second;
            if (byExtension.codec == detail::Codec::None) result.message = second.message;
        }
    }
    if (byExtension.lastResort) {
        const LoadResult last = decodeWith({detail::Codec::Magick, byExtension.lastResort}, data,
                                           source, bitmap, options);
        if (last.ok) return last;
    }
    setFailedPicture(bitmap);
    result.ok = false;
    if (result.message.empty()) result.message = "Cannot read the picture";
    return result;
}

}  // namespace imaging
