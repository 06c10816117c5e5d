#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// The largest picture a decoder produces: 2^28 pixels (268 megapixels, about 800 MB as RGB),
// above any camera's sensor. A file that declares more is refused from its header, before any
// pixel memory is taken, so that a few hostile bytes cannot claim gigabytes.
inline constexpr int64_t kMaxPixels = int64_t(1) << 28;

inline bool pictureSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPixels && height <= kMaxPixels &&
           width * height <= kMaxPixels;
}

// A decoded picture: 8-bit RGB, or RGBA where the source has alpha, rows top to bottom without
// padding. A value type: copies own their pixels.
struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3: RGB, 4: RGBA
    int dpiX = 0;      // resolution in dots per inch, as the loader reports it
    int dpiY = 0;
    std::vector<uint8_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h, int ch = 3)
        : width(w), height(h), channels(ch), pixels(size_t(w) * h * ch) {}

    bool empty() const { return width <= 0 || height <= 0; }
    size_t stride() const { return size_t(width) * channels; }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * stride(); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * stride(); }
};

}  // namespace imaging
