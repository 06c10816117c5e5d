/*
 * Table-driven tests of the build's pure rules: half-to-even rounding, the mapping from the
 * options list index to a percentage, the new size and resolution of a shrunk photo, the centring
 * of the progress panel, file names and the name block, and the choice of temporary folder when
 * the system path is too long.
 */
#include <gtest/gtest.h>

#include "builder/slideshow/BuildRules.h"
#include "platform/io/CodePage.h"

namespace builder {
namespace {

// Exact halves go to the even neighbour for both signs, and values just off a half round to the
// nearest.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        long double value;
        int64_t expected;
    } cases[] = {{2.5L, 2},  {3.5L, 4},        {566.5L, 566}, {639.5L, 640}, {0.5L, 0},
                 {1.5L, 2},  {2.49L, 2},       {2.51L, 3},    {-2.5L, -2},   {-3.5L, -4},
                 {-0.4L, 0}, {123.4999L, 123}, {7.0L, 7}};
    for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.expected) << double(c.value);
}

// Valid indices run from 0 to 19; anything outside gives nullopt.
TEST(PercentTable, IndexGivesOneHundredMinusFiveTimesIndex) {
    EXPECT_EQ(percentForIndex(0), 100);  // the item "100%"
    EXPECT_EQ(percentForIndex(1), 95);   // "95%"
    EXPECT_EQ(percentForIndex(5), 75);   // "75%"
    EXPECT_EQ(percentForIndex(9), 55);   // "55%"
    EXPECT_EQ(percentForIndex(10), 50);
    EXPECT_EQ(percentForIndex(19), 5);
    EXPECT_EQ(percentForIndex(20), std::nullopt);
    EXPECT_EQ(percentForIndex(-1), std::nullopt);
}

// resampleRequest gives only the longer side and -1 for the other. newPhotoSize rounds that side
// and cuts the other, with a floor of 1: 4608 at 85% is 3916.8, which rounds to 3917, and 3456 *
// 3917 / 4608 = 2937.75 becomes 2937.
TEST(NewSize, LongerSideComputedOtherDerived) {
    struct Case {
        int width, height, percent;
        PhotoSize request, result;
    } cases[] = {
        {4000, 3000, 55, {2200, -1}, {2200, 1650}},
        {3000, 4000, 55, {-1, 2200}, {1650, 2200}},
        {3000, 3000, 75, {-1, 2250}, {2250, 2250}},  // a square goes by its height
        {1030, 773, 55, {566, -1}, {566, 424}},      // 566.5 to the even 566; 424.77 cut
        {4608, 3456, 85, {3917, -1}, {3917, 2937}},  // 3916.8 rounded; 2937.75 cut
        {773, 1030, 55, {-1, 566}, {424, 566}},
        {640, 480, 100, {640, -1}, {640, 480}},
        {1, 1, 55, {-1, 1}, {1, 1}},   // a failed load's picture
        {10, 1, 55, {6, -1}, {6, 1}},  // derived side at least 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.percent));
        EXPECT_EQ(resampleRequest(c.width, c.height, c.percent), c.request);
        EXPECT_EQ(newPhotoSize(c.width, c.height, c.percent), c.result);
    }
}

// The product is rounded half to even: 110 at 55% is exactly 60.5 and gives 60, while 72 at 55% is
// 39.6 and gives 40.
TEST(NewDpi, ExtendedPrecisionProductRoundedHalfToEven) {
    struct Case {
        int dpi, percent, expected;
    } cases[] = {
        {72, 55, 40},   {72, 95, 68}, {300, 85, 255}, {110, 55, 60},  // exactly 60.5
        {190, 65, 123},                                               // just below 123.5
        {72, 100, 72},  {96, 55, 53}, {1, 55, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newDpi(c.dpi, c.percent), c.expected) << c.dpi << " at " << c.percent;
}

// The position is (outer - panel) / 2, rounded half to even: (1601 - 322) / 2 = 639.5 and (1603 -
// 322) / 2 = 640.5 both give 640. A panel wider than the window gets a negative position: (100 -
// 322) / 2 = -111.
TEST(PanelPosition, CentredByTheOuterSizeRoundedHalfToEven) {
    EXPECT_EQ(panelPosition(1601, 322), 640);  // 639.5
    EXPECT_EQ(panelPosition(1603, 322), 640);  // 640.5
    EXPECT_EQ(panelPosition(922, 322), 300);
    EXPECT_EQ(panelPosition(724, 63), 330);  // 330.5
    EXPECT_EQ(panelPosition(100, 322), -111);
}

TEST(Names, FileNameIsThePartAfterTheLastSlash) {
    EXPECT_EQ(fileNameOf("/photos/2019/a.jpg"), "a.jpg");
    EXPECT_EQ(fileNameOf("/photos/x:y.jpg"), "x:y.jpg");  // a colon is an ordinary character
    EXPECT_EQ(fileNameOf("b c.d.jpg"), "b c.d.jpg");
    EXPECT_EQ(progressText(3, 12), "3 of 12");
}

// The block encodes the bare names in their given order, each followed by CRLF.
TEST(Names, NameBlockHoldsTheNamesWithoutFoldersInTheSystemCodePage) {
    const std::string block = nameBlock({"/p/b.jpg", "/q/a.jpg"});
    EXPECT_EQ(block, platform::encodeLines({"b.jpg", "a.jpg"}));
    EXPECT_NE(block.find("b.jpg\r\na.jpg\r\n"), std::string::npos);
}

// System paths of up to 254 characters are kept. At 255 the build uses Temp inside the builder's
// folder, whether or not that folder's path ends in a slash.
TEST(TemporaryFolder, TooLongSystemPathMovesToTempBesideTheBuilder) {
    const std::string shortPath = "/tmp/tarnwick-1000/";
    EXPECT_EQ(temporaryFolderFor(shortPath, "/opt/tw/"), shortPath);
    const std::string at254 = "/" + std::string(252, 'x') + "/";
    ASSERT_EQ(at254.size(), 254u);
    EXPECT_EQ(temporaryFolderFor(at254, "/opt/tw/"), at254);
    const std::string at255 = at254 + "y";
    EXPECT_EQ(temporaryFolderFor(at255, "/opt/tw/"), "/opt/tw/Temp");
    EXPECT_EQ(temporaryFolderFor(at255, "/opt/tw"), "/opt/tw/Temp");
}

}  // namespace
}  // namespace builder
