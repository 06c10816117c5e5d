#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/Bitmap.h"
#include "imaging/core/Jpeg.h"

namespace imaging::test {

// A picture whose left half is red and right half blue; top rows are brighter, so every turn
// and flip is told apart by its corners.
inline Bitmap halves(int w, int h) {
    Bitmap b(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + x * 3;
            const uint8_t lift = y < h / 2 ? 60 : 0;
            if (x < w / 2) {
                p[0] = 230;
                p[1] = lift;
                p[2] = lift;
            } else {
                p[0] = lift;
                p[1] = lift;
                p[2] = 230;
            }
        }
    return b;
}

inline bool isRed(const uint8_t* p) { return p[0] > 150 && p[2] < 120; }
inline bool isBlue(const uint8_t* p) { return p[2] > 150 && p[0] < 120; }

// A JPEG with an APP1 Exif block holding only the orientation tag.
inline std::vector<uint8_t> jpegWithOrientation(const Bitmap& b, int orientation) {
    common::MemoryStream out;
    encodeJpeg(b, out);
    const uint8_t tiff[] = {'I',  'I',  42, 0, 8, 0, 0, 0,  // header, IFD at 8
                            1,    0,                        // one entry
                            0x12, 0x01, 3,  0, 1, 0, 0, 0, uint8_t(orientation),
                            0,    0,    0,  0, 0, 0, 0};  // no next IFD
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
    app1[2] = uint8_t((app1.size() - 2) >> 8);
    app1[3] = uint8_t(app1.size() - 2);
    // SOI, then the Exif block, then the rest of the encoder's stream.
    std::vector<uint8_t> jpeg(out.bytes.begin(), out.bytes.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

inline std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string templ = std::string(t && *t ? t : "/tmp") + "/tw_imaging_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    const char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

}  // namespace imaging::test
