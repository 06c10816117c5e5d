/*
 * Tests the resampler and applyOrientation. The fixture switches forceScalarResample, a
 * process-wide flag, before each parameterised test and clears it afterwards, so each of those
 * tests runs once on the vector loops and once on the scalar ones. The other tests either run on
 * the default vector path or switch the flag themselves. resampleSize's -1 rule, output sizes,
 * exactness on flat colour, closeness on a smooth gradient and byte equality between the two paths
 * are checked in turn. Orientation is checked for all eight tag values on a 3 x 2 picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "TestPictures.h"
#include "imaging/core/Resample.h"

using namespace imaging;

// Each resample test runs on the vector loops and again on the forced scalar ones.
class Resample : public ::testing::TestWithParam<bool> {
protected:
    // TearDown puts the flag back to false, so a later test that never sets it does not inherit
    // the scalar loops.
    void SetUp() override { forceScalarResample(GetParam()); }
    void TearDown() override { forceScalarResample(false); }
};

// Bool() makes two instances of each TEST_P, and the name generator gives them the suffixes Scalar
// and Vector.
INSTANTIATE_TEST_SUITE_P(Paths, Resample, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Scalar" : "Vector";
                         });

TEST(ResampleSize, MinusOneRule) {
    struct Case {
        int w, h, newW, newH;
        Size expected;
    };
    const Case cases[] = {
        {4000, 3000, 2200, -1, {2200, 1650}}, {3000, 4000, -1, 2200, {1650, 2200}},
        {1030, 773, 566, -1, {566, 424}},      // 424.77, fraction dropped
        {4608, 3456, 3917, -1, {3917, 2937}},  // 2937.75, fraction dropped
        {3000, 3000, -1, 2250, {2250, 2250}}, {5000, 2, 10, -1, {10, 1}},  // at least 1
        {2, 5000, -1, 10, {1, 10}},           {640, 480, 640, -1, {640, 480}},
        {640, 480, 100, 100, {100, 100}},  // both given: taken as they are
        {640, 480, -1, -1, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resampleSize(c.w, c.h, c.newW, c.newH), c.expected)
            << c.w << "x" << c.h << " -> " << c.newW << "," << c.newH;
}

// An unchanged width must leave the bytes as they were, and dpi must carry through a real
// resample. The loop then checks that each requested size, from 1 x 1 up to enlarging to 1000 x
// 700, gets exactly w * h * 3 bytes.
TEST_P(Resample, SizesAndUntouchedAtEqualSize) {
    Bitmap b = test::halves(103, 77);
    b.dpiX = 60;
    b.dpiY = 61;
    const Bitmap same = resample(b, 103, -1, Filter::Bicubic);
    EXPECT_EQ(same.pixels, b.pixels);
    const Bitmap smaller = resample(b, 57, -1, Filter::Bicubic);
    EXPECT_EQ(smaller.width, 57);
    EXPECT_EQ(smaller.height, 42);  // 77 * 57 / 103 = 42.6
    EXPECT_EQ(smaller.dpiX, 60);
    EXPECT_EQ(smaller.dpiY, 61);
    for (const Filter f : {Filter::Bicubic, Filter::Lanczos3})
        for (const auto& [w, h] : {std::pair{1, 1}, {2, 300}, {500, 3}, {1000, 700}}) {
            const Bitmap r = resample(b, w, h, f);
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
            EXPECT_EQ(r.pixels.size(), size_t(w) * h * 3);
        }
}

// Each channel holds one constant, cycling 17, 77, 137, 197 across four channels. Every output
// byte must match exactly, so any rounding drift, edge error or channel mix-up shows up at once.
TEST_P(Resample, FlatColourStaysExact) {
    for (const int ch : {3, 4}) {
        Bitmap b(37, 29, ch);
        for (size_t i = 0; i < b.pixels.size(); ++i)
            b.pixels[i] = uint8_t(17 + 60 * (i % size_t(ch)));
        for (const Filter f : {Filter::Bicubic, Filter::Lanczos3})
            for (const auto& [w, h] : {std::pair{20, 16}, {80, 61}, {37, 5}, {3, 29}}) {
                const Bitmap r = resample(b, w, h, f);
                ASSERT_EQ(r.channels, ch);
                for (size_t i = 0; i < r.pixels.size(); ++i)
                    ASSERT_EQ(r.pixels[i], uint8_t(17 + 60 * (i % size_t(ch)))) << i;
            }
    }
}

// A smooth gradient resampled stays within a small error of the gradient sampled exactly at the
// output pixels' centres.
TEST_P(Resample, SmoothGradientStaysClose) {
    const int w = 400, h = 300;
    // Red follows x and green follows y, from 40 to 210. Blue is a sine kept between 48.5 and
    // 201.5, so no channel clips at 0 or 255.
    auto value = [](double x, double y, int c) {  // x, y in 0..1
        return 40 + 170 * (c == 0 ? x : c == 1 ? y : 0.5 + 0.5 * std::sin(3 * x + 2 * y) * 0.9);
    };
    Bitmap b(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b.row(y)[x * 3 + c] = uint8_t(std::lround(value((x + 0.5) / w, (y + 0.5) / h, c)));
    for (const Filter f : {Filter::Bicubic, Filter::Lanczos3})
        for (const auto& [nw, nh] : {std::pair{220, 165}, {566, 424}, {97, 300}, {400, 171}}) {
            const Bitmap r = resample(b, nw, nh, f);
            double worst = 0, total = 0;
            // Skip a border of two source pixels, where the edge clamp dominates.
            const int bx = 2 * nw / w + 3, by = 2 * nh / h + 3;
            int count = 0;
            for (int y = by; y < nh - by; ++y)
                for (int x = bx; x < nw - bx; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const double err = std::fabs(r.row(y)[x * 3 + c] -
                                                     value((x + 0.5) / nw, (y + 0.5) / nh, c));
                        worst = std::max(worst, err);
                        total += err;
                        ++count;
                    }
            // The worst error must stay within 1.6 levels and the mean within 0.6 levels. Both
            // sizes and both filters are checked, shrinking and enlarging.
            EXPECT_LE(worst, 1.6) << nw << "x" << nh;
            EXPECT_LE(total / count, 0.6) << nw << "x" << nh;
        }
}

// The scalar loops give the vector loops' bytes, for every channel count, both filters, shrinking
// and enlarging, and widths that leave a tail after the 16-byte steps.
TEST(ResampleScalar, SameBytesAsTheVectorPath) {
    // A fixed seed keeps the random picture, and so any failing byte, the same from run to run.
    std::mt19937 random(7);
    for (const int ch : {1, 3, 4}) {
        Bitmap b(53, 41, ch);
        for (uint8_t& v : b.pixels) v = uint8_t(random());
        for (const Filter f : {Filter::Bicubic, Filter::Lanczos3})
            for (const auto& [w, h] : {std::pair{20, 16}, {53, 17}, {21, 41}, {97, 83}, {7, 90}}) {
                forceScalarResample(false);
                const Bitmap vector = resample(b, w, h, f);
                forceScalarResample(true);
                const Bitmap scalar = resample(b, w, h, f);
                // The flag is reset before the ASSERTs, because a failed ASSERT returns at once
                // and would otherwise leave the scalar loops on.
                forceScalarResample(false);
                ASSERT_EQ(scalar.width, w);
                ASSERT_EQ(scalar.height, h);
                EXPECT_EQ(scalar.pixels, vector.pixels) << ch << " channels, " << w << "x" << h;
            }
    }
}

// Red values run 10, 20, 30 along the first row and 40, 50, 60 along the second. Values 5 to 8
// swap width and height, so their third expected entry is 0 and goes unchecked.
TEST(Orientation, EveryTagValue) {
    // A 3 x 2 picture with a distinct value per pixel; where pixel (0, 0) lands for each value.
    Bitmap b(3, 2, 3);
    for (int i = 0; i < 6; ++i) b.pixels[size_t(i) * 3] = uint8_t(10 * (i + 1));
    b.dpiX = 10;
    b.dpiY = 20;
    struct Case {
        int orientation, w, h;
        int firstRow[3];  // red values of the result's first row
    };
    const Case cases[] = {
        {1, 3, 2, {10, 20, 30}}, {2, 3, 2, {30, 20, 10}}, {3, 3, 2, {60, 50, 40}},
        {4, 3, 2, {40, 50, 60}}, {5, 2, 3, {10, 40, 0}},  {6, 2, 3, {40, 10, 0}},
        {7, 2, 3, {60, 30, 0}},  {8, 2, 3, {30, 60, 0}},
    };
    for (const Case& c : cases) {
        Bitmap t = b;
        applyOrientation(t, c.orientation);
        ASSERT_EQ(t.width, c.w) << c.orientation;
        ASSERT_EQ(t.height, c.h);
        for (int x = 0; x < c.w; ++x)
            EXPECT_EQ(t.row(0)[x * 3], c.firstRow[x]) << c.orientation << " x=" << x;
        // Where width and height swap, the horizontal and vertical dpi must swap with them.
        EXPECT_EQ(t.dpiX, c.orientation >= 5 ? 20 : 10);
    }
}
