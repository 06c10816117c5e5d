/*
 * Tests the conversions between imaging::Bitmap and QImage. Round trips with 3 and 4 channels keep
 * the pixels, the channel count and the dpi, and dropping alpha keeps every colour. Wrapping
 * shares the bitmap's pixels and owns the bitmap, cropping clips to the bitmap, and nearest
 * scaling takes the middle source pixel of each span.
 */
#include <gtest/gtest.h>

#include "platform/view/BitmapImage.h"

using namespace platform;

namespace {

// x*37 + y*11 + c*70 wraps in uint8_t, so neighbouring pixels and channels differ. The two dpi
// values differ, so a swap would show.
imaging::Bitmap pattern(int w, int h, int channels) {
    imaging::Bitmap b(w, h, channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                b.row(y)[x * channels + c] = uint8_t(x * 37 + y * 11 + c * 70);
    b.dpiX = 300;
    b.dpiY = 72;
    return b;
}

}  // namespace

TEST(BitmapImage, RoundTripKeepsPixelsChannelsAndDpi) {
    for (int channels : {3, 4}) {
        const imaging::Bitmap b = pattern(7, 5, channels);
        const QImage image = toQImage(b);
        EXPECT_EQ(image.format(), channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QRgb p = image.pixel(3, 2);
        // Bytes 0 and 2 of a pixel come out as red and blue, so the bitmap holds R, G, B in that
        // order.
        EXPECT_EQ(qRed(p), b.row(2)[3 * channels]);
        EXPECT_EQ(qBlue(p), b.row(2)[3 * channels + 2]);
        const imaging::Bitmap back = toBitmap(image);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, b.pixels);
        EXPECT_EQ(back.dpiX, 300);
        EXPECT_EQ(back.dpiY, 72);
    }
}

// Thumbnails are drawn without transparency: the colour of every pixel stays, even where the
// picture is fully transparent, and nothing is blended with black.
TEST(BitmapImage, DroppingAlphaKeepsEveryColour) {
    for (int channels : {3, 4}) {
        imaging::Bitmap b = pattern(6, 5, channels);
        if (channels == 4)
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x) b.row(y)[4 * x + 3] = uint8_t(x * 51);  // 0..255
        const QImage image = toQImage(b, Alpha::Drop);
        ASSERT_EQ(image.format(), QImage::Format_RGB32) << channels;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const uint8_t* p = b.row(y) + channels * x;
                EXPECT_EQ(image.pixel(x, y), qRgb(p[0], p[1], p[2])) << channels << " " << x << y;
            }
        // Dropping alpha changes only the format: the resolution matches the plain conversion.
        EXPECT_EQ(image.dotsPerMeterX(), toQImage(b).dotsPerMeterX());
    }
}

TEST(BitmapImage, NoImageForAnEmptyBitmapOrAnotherChannelCount) {
    EXPECT_TRUE(toQImage(imaging::Bitmap()).isNull());
    // One channel is neither 3 nor 4, so no image is made, with or without alpha.
    const imaging::Bitmap grey(4, 4, 1);
    EXPECT_TRUE(toQImage(grey).isNull());
    EXPECT_TRUE(toQImage(grey, Alpha::Drop).isNull());
}

TEST(BitmapImage, WrapSharesPixelsAndKeepsTheBitmapAlive) {
    auto bitmap = std::make_shared<const imaging::Bitmap>(pattern(9, 4, 3));
    const uint8_t* data = bitmap->pixels.data();
    // The weak pointer shows whether anything still owns the bitmap.
    std::weak_ptr<const imaging::Bitmap> watch = bitmap;
    QImage image = wrapBitmap(bitmap);
    // After this reset, only the image keeps the bitmap alive.
    bitmap.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(image.constBits(), data);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    // Pixel (8, 3), channel 1: 296 + 33 + 70 = 399, which wraps to 143.
    EXPECT_EQ(qGreen(image.pixel(8, 3)), uint8_t(8 * 37 + 3 * 11 + 70));
    // Dropping the last image copy frees the bitmap.
    image = QImage();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(wrapBitmap({}).isNull());
}

TEST(BitmapImage, CropIsClippedToTheBitmap) {
    const imaging::Bitmap b = pattern(10, 8, 3);
    // The 10 x 10 rectangle at (6, 5) is cut to columns 6..9 and rows 5..7 of the 10 x 8 bitmap.
    const imaging::Bitmap c = cropBitmap(b, QRect(6, 5, 10, 10));
    ASSERT_EQ(c.width, 4);
    ASSERT_EQ(c.height, 3);
    // Crop pixel (0, 0) is source pixel (6, 5): byte 6*3 = 18 of row 5.
    EXPECT_EQ(c.row(0)[0], b.row(5)[18]);
    // Byte 11 is pixel 3, channel 2; in the source that is pixel 9, byte 29, of row 7.
    EXPECT_EQ(c.row(2)[11], b.row(7)[29]);
    EXPECT_TRUE(cropBitmap(b, QRect(20, 20, 5, 5)).empty());
}

TEST(BitmapImage, ScaledNearestTakesTheMiddlePixelOfEachSpan) {
    const imaging::Bitmap b = pattern(8, 6, 3);
    const QImage same = scaledNearest(b, QRect(0, 0, 8, 6), QSize(8, 6));
    EXPECT_EQ(toBitmap(same).pixels, b.pixels);

    // Half size of the part (2,2)-(7,5): output x picks source 2 + 2x + 1.
    const QImage half = scaledNearest(b, QRect(2, 2, 6, 4), QSize(3, 2));
    ASSERT_EQ(half.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qRed(half.pixel(x, y)), b.row(2 + 2 * y + 1)[(2 + 2 * x + 1) * 3]) << x << y;

    // Enlarging a 4-channel bitmap keeps alpha in the result.
    const QImage rgba = scaledNearest(pattern(4, 4, 4), QRect(0, 0, 4, 4), QSize(8, 8));
    EXPECT_EQ(rgba.format(), QImage::Format_ARGB32);
    // A source rectangle wholly outside the bitmap gives a null image.
    EXPECT_TRUE(scaledNearest(b, QRect(10, 10, 2, 2), QSize(4, 4)).isNull());
}
