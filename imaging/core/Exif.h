#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// What the loaders need of an EXIF (TIFF-structured) block: orientation and resolution.
struct ExifInfo {
    int orientation = 1;     // 1..8; 1 when absent
    double xResolution = 0;  // dots per inch; 0 when absent
    double yResolution = 0;
};

// Parses a TIFF header + IFD0 ("II*\0" or "MM\0*" at `data`). Safe on any input: every offset is
// checked against `size`. Pass the body of an APP1 segment after its "Exif\0\0" signature.
ExifInfo parseExifTiff(const uint8_t* data, size_t size);

}  // namespace imaging
