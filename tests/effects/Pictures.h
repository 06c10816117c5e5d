#pragma once

// Test pictures for the transition effects: every pixel of each picture is unique within it
// (red = x, green = y for frames up to 256 pixels), and the two pictures differ at every
// pixel (blue 0 / 255 in a checkerboard for the first, 100 / 160 in stripes for the second).

#include <QColor>
#include <QImage>

inline QImage firstPicture(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x / 8 + y / 8) % 2) * 255));
        }
    }
    return image;
}

inline QImage secondPicture(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x + 2 * y) / 6 % 2 ? 100 : 160));
        }
    }
    return image;
}
