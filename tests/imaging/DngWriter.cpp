/*
 * Writes an 8-bit Bitmap through libtiff as an uncompressed DNG of 16-bit linear RGB held in one
 * strip, tagged so that raw readers take it as demosaiced camera data. Pixels pass row by row
 * through a 256-entry gamma table, and it returns false if the file won't open or any scanline
 * write fails.
 */
#include "DngWriter.h"

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace imaging::test {

bool writeLinearDng(const std::string& file, const imaging::Bitmap& picture) {
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif) return false;
    // The same bytes fill both the DNG version and backward-version tags below.
    static const uint8_t version[4] = {1, 4, 0, 0};
    // XYZ (D65) to linear sRGB: the samples are linear sRGB, so colours come back as they were.
    static const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                                    0.0415f, 0.0557f,  -0.2040f, 1.0570f};
    const int w = picture.width, h = picture.height;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 34892);  // LinearRaw
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_MAKE, "Tarnwick");
    TIFFSetField(tif, TIFFTAG_MODEL, "Fixture");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tarnwick Fixture");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    // Linear samples: undo the sRGB-like gamma of the 8-bit picture.
    uint16_t linear[256];
    // The table runs 0 to 0, 128 to about 14,400 and 255 to 65535.
    for (int v = 0; v < 256; ++v)
        linear[v] = uint16_t(std::lround(std::pow(v / 255.0, 2.2) * 65535));
    std::vector<uint16_t> row(size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        const uint8_t* src = picture.row(y);
        // Reads step by picture.channels but copy only the first three samples.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + c] = linear[src[size_t(x) * picture.channels + c]];
        // libtiff returns 1 on success; the loop stops at the first failure, but TIFFClose still
        // runs.
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace imaging::test
