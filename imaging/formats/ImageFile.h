#pragma once

#include <string>
#include <string_view>

#include "imaging/core/Bitmap.h"
#include "imaging/core/Jpeg.h"

namespace imaging {

// Options of a file load. DecodeOptions (core/Jpeg.h) carry orientation, minScale and the
// thumbnail box; the defaults here are the builder's: orientation adjusted, unknown checked.
struct FileLoadOptions : DecodeOptions {
    FileLoadOptions() { adjustOrientation = true; }
    // When the decoder chosen by the extension fails (or the extension is unknown), detect the
    // format from the file's content and try again.
    bool checkUnknown = true;
};

// Loads an image file: by extension first, by content when that fails (checkUnknown). Readers:
// JPEG libjpeg-turbo, PNG libpng, JPEG 2000 OpenJPEG, camera raw LibRaw, uncompressed DICOM our
// own reader (the packaged ImageMagick reads none), the rest Magick++.
// Reports the DPI in bitmap.dpiX/dpiY (kDefaultDpi = 96 when the file states none).
// On failure `bitmap` is 1 x 1 black (setFailedPicture), never the previous picture.
// Thread-safe: the grid calls it on several threads at once.
LoadResult loadFromFile(const std::string& path, Bitmap& bitmap,
                        const FileLoadOptions& options = {});

// Opens a photo for reading so that nothing can block: a FIFO, device, socket or directory in a
// photo's place is refused at once. Returns the descriptor (close it), or -1 with `message` set.
int openRegularFile(const std::string& path, std::string& message);

// The format table over a file name: true when the extension (from the last dot, any case) is
// one of the listed image formats. Names without extension or ending in a dot, video, PostScript
// and PDF files are never listed. Only the name is looked at; no file is opened.
bool isListedImageFile(std::string_view fileName);

}  // namespace imaging
