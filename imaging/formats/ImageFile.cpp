/*
 * Loads a picture file by trying decoders in turn and finishing every successful result the same
 * way. loadFromFile opens the file and reads its first 256 bytes. It then tries the reader for the
 * extension, then the reader for the content when that differs, then the extension's last-resort
 * Magick format. decodeWith runs one reader, turns its exceptions into messages, and applies the
 * full size, orientation and thumbnail fit. openRegularFile is the opener that refuses anything
 * but a regular file.
 */
#include "imaging/formats/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/core/Resample.h"
#include "imaging/formats/Decoders.h"
#include "imaging/formats/FileSource.h"

namespace imaging {

namespace {

// Every attempt in a load shares one FileSource. That is why the Jpeg and Png cases reset its
// sequential position to 0 before reading.
LoadResult decodeWith(detail::FormatChoice choice, detail::FileSource& file, Bitmap& bitmap,
                      const FileLoadOptions& options) {
    using detail::Codec;
    LoadResult r;
    try {
        switch (choice.codec) {
            case Codec::Jpeg:
                file.seek(0);
                // The JPEG result is returned as it is, without the full-size, orientation and box
                // steps below.
                return decodeJpeg(file, bitmap, options);
            case Codec::Png:
                file.seek(0);
                r = detail::decodePng(file, bitmap, options);
                break;
            case Codec::Jpeg2000:
                r = detail::decodeJpeg2000(file, bitmap, options);
                break;
            case Codec::Dicom:
                r = detail::decodeDicom(file, bitmap, options);
                break;
            case Codec::Raw:
                r = detail::decodeRaw(file, bitmap, options);
                break;
            case Codec::Magick:
                r = detail::decodeMagick(file, choice.magick, bitmap, options);
                break;
            case Codec::None:
                r.message = "Unknown file format";
                break;
        }
    } catch (const std::exception& e) {
        // A throw discards whatever the reader had set in its result. The exception text, such as
        // "Stream read error" from FileSource, becomes the message.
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
        // Orientations 5 to 8 transpose the picture, so the reported full size is swapped as well.
        // A 4000 x 3000 file with orientation 6 reports 3000 x 4000.
        if (r.orientation >= 5 && r.orientation <= 8) std::swap(r.fullWidth, r.fullHeight);
    }
    if (options.boxWidth > 0 && options.boxHeight > 0 &&
        (bitmap.width > options.boxWidth || bitmap.height > options.boxHeight)) {
        // Compares the aspect ratios by cross-multiplying in 64 bits, so large sides cannot
        // overflow. Example: 4000 x 3000 into a 200 x 200 box gives 800000 >= 600000, so the width
        // is fitted to 200 and the height is passed as -1.
        if (int64_t(bitmap.width) * options.boxHeight >= int64_t(bitmap.height) * options.boxWidth)
            bitmap = resample(bitmap, options.boxWidth, -1, Filter::Bicubic);
        else
            bitmap = resample(bitmap, -1, options.boxHeight, Filter::Bicubic);
    }
    return r;
}

}  // namespace

int openRegularFile(const std::string& path, std::string& message) {
    // With O_NONBLOCK the open itself does not wait, for instance on a FIFO that has no writer.
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        message = std::string("Cannot open file \"") + path + "\". " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // fstat on the open descriptor checks the very file that was opened, not whatever the path
    // names by then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        message = "Not a regular file: " + path;
        return -1;
    }
    // A regular file never blocks; reads go on in the ordinary mode.
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor is still returned, left in non-blocking mode.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

LoadResult loadFromFile(const std::string& path, Bitmap& bitmap, const FileLoadOptions& options) {
    LoadResult result;
    detail::FileSource file(path);
    // The first bytes tell the format by content (the deepest signature sits at 128).
    uint8_t head[256];
    size_t headSize = 0;
    if (!file.ok()) {
        result.message = file.message();
    } else if (file.size() > options.limits.maxFileBytes) {
        result.message = "File too large for a photo: " + path;
    } else {
        try {
            // A short file only gives a smaller headSize; a read error throws, and its message
            // ends the load.
            headSize = file.readAt(0, head, sizeof head);
        } catch (const std::exception& e) {
            result.message = e.what();
        }
    }
    if (!result.message.empty()) {
        setFailedPicture(bitmap);
        return result;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    std::string_view extension;
    // The dot must come after the last slash, so "/dir.v2/photo" has no extension rather than
    // "v2/photo".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = std::string_view(path).substr(dot + 1);

    // A load that was cancelled, or that failed for a passing reason, is not tried by another
    // reader: it ends as it is.
    const auto ends = [](const LoadResult& r) {
        return r.ok || r.retry || r.message == "Cancelled";
    };
    const auto failed = [&bitmap](LoadResult r) {
        if (!r.ok) setFailedPicture(bitmap);
        return r;
    };
    const detail::FormatChoice byExtension = detail::formatByExtension(extension);
    if (byExtension.codec != detail::Codec::None) {
        result = decodeWith(byExtension, file, bitmap, options);
        if (ends(result)) return failed(result);
    } else {
        result.message = "Unknown file extension";
    }
    if (options.checkUnknown) {
        detail::FormatChoice byContent = detail::formatByContent(head, headSize);
        // No signature of ours: camera raw files are recognised by LibRaw itself.
        if (byContent.codec == detail::Codec::None) byContent.codec = detail::Codec::Raw;
        // The reader for the content runs only when it differs from the one already tried, by
        // codec or by Magick format. Example: a JPEG named ".png" fails as PNG and is then read as
        // JPEG.
        if (byContent.codec != byExtension.codec ||
            (byContent.magick && byExtension.magick &&
             std::strcmp(byContent.magick, byExtension.magick) != 0)) {
            LoadResult second = decodeWith(byContent, file, bitmap, options);
            if (ends(second)) return failed(second);
            // When the extension named a reader, that reader's failure message is kept over the
            // content reader's.
            if (byExtension.codec == detail::Codec::None) result.message = second.message;
        }
    }
    // In the table only the fax extensions have a last resort. Their headerless stream is tried
    // after both other attempts have failed.
    if (byExtension.lastResort) {
        const LoadResult last =
            decodeWith({detail::Codec::Magick, byExtension.lastResort}, file, bitmap, options);
        if (ends(last)) return failed(last);
    }
    setFailedPicture(bitmap);
    result.ok = false;
    // The message is the first failing reader's, or this default when no reader set one.
    if (result.message.empty()) result.message = "Cannot read the picture";
    return result;
}

}  // namespace imaging
