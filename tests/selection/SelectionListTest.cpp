/*
 * Tests how marked photo names become rename command lines and how those lines become the bytes of
 * the saved file. A name is quoted with each percent sign doubled, or it is left out when it holds
 * a double quote, a wildcard, a control character or characters the code page lacks. leftOutNames
 * reports each such name with its reason, and savedMessage turns those reasons into the text shown
 * after saving. markedNames keeps the names whose entry is exactly "1", and selectionListBytes
 * ends each line with CRLF, putting a byte order mark first for UTF-8.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "player/selection/SelectionList.h"

namespace {

using player::markedNames;
using player::selectionLine;
using player::selectionLines;
using player::selectionListBytes;

// Code page names passed to every function under test; the output depends on them, as with the
// leading mark in UTF-8 and the names CP1252 cannot encode.
const std::string kUtf8 = "UTF-8";
const std::string kCp1252 = "CP1252";

// One table row: a name and the line expected for it, or nullptr when selectionLine must return no
// value.
struct LineCase {
    const char* name;      // UTF-8
    const char* expected;  // nullptr: no line
};

// Parameterised fixture; each LineCase in the table below runs once through QuotedOrLeftOut.
class HostileNames : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostileNames, QuotedOrLeftOut) {
    const LineCase& c = GetParam();
    // Every row is checked under UTF-8, so only the quoting and refusal rules decide the result,
    // never a missing character in the code page.
    const auto line = selectionLine(QString::fromUtf8(c.name), kUtf8);
    if (c.expected == nullptr) {
        EXPECT_FALSE(line.has_value()) << "written as: " << line->toStdString();
    } else {
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->toStdString(), c.expected);
    }
}

// In the accepted rows, shell operators such as &, |, <, > and ^ pass through unchanged inside the
// quotes, and only % is rewritten: "100%.jpg" becomes "100%%.jpg" in both the source and the
// "_remove" target of the rename.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    ::testing::Values(LineCase{"a.jpg", R"(rename "a.jpg" "_removea.jpg")"},
                      LineCase{"my photo.jpg", R"(rename "my photo.jpg" "_removemy photo.jpg")"},
                      LineCase{"a&del x.jpg", R"(rename "a&del x.jpg" "_removea&del x.jpg")"},
                      LineCase{"a|b.jpg", R"(rename "a|b.jpg" "_removea|b.jpg")"},
                      LineCase{"a>b.jpg", R"(rename "a>b.jpg" "_removea>b.jpg")"},
                      LineCase{"a<b.jpg", R"(rename "a<b.jpg" "_removea<b.jpg")"},
                      LineCase{"a^b.jpg", R"(rename "a^b.jpg" "_removea^b.jpg")"},
                      LineCase{"100%.jpg", R"(rename "100%%.jpg" "_remove100%%.jpg")"},
                      LineCase{"%PATH%.jpg", R"(rename "%%PATH%%.jpg" "_remove%%PATH%%.jpg")"},
                      LineCase{"(1),;=.jpg", R"(rename "(1),;=.jpg" "_remove(1),;=.jpg")"},
                      LineCase{"caf\xC3\xA9.jpg",
                               "rename \"caf\xC3\xA9.jpg\" \"_removecaf\xC3\xA9.jpg\""},
                      // A quote would end the quoting and let the rest run as commands.
                      LineCase{"a\" & del *.* & \".jpg", nullptr},
                      LineCase{"say\"hi\".jpg", nullptr},
                      // Control characters: tab, escape, DEL, a C1 control.
                      LineCase{"a\tb.jpg", nullptr}, LineCase{"a\x1b[2Jb.jpg", nullptr},
                      LineCase{"a\x7f.jpg", nullptr}, LineCase{"a\xC2\x85.jpg", nullptr},
                      // Wildcards would rename every match, quoted or not.
                      LineCase{"*.jpg", nullptr}, LineCase{"a?.jpg", nullptr}));

TEST(SelectionLine, NameTheCodePageLacksIsLeftOut) {
    // In CP1252 the Japanese letters would become '?', a wildcard.
    EXPECT_FALSE(selectionLine(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC.jpg"), kCp1252));
    // The same name gets a line under UTF-8, so the refusal above comes from the code page alone.
    EXPECT_TRUE(selectionLine(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC.jpg"), kUtf8));
    // A non-ASCII name that CP1252 can encode is still accepted there.
    EXPECT_TRUE(selectionLine(QString::fromUtf8("caf\xC3\xA9.jpg"), kCp1252));
}

TEST(LeftOutNames, EachNameWithoutALineIsNamedWithItsReason) {
    const QStringList names{"ok.jpg",
                            "say\"hi\".jpg",
                            "*.jpg",
                            "a?.jpg",
                            "a\tb.jpg",
                            QString::fromUtf8("a\xC2\x85.jpg"),
                            QString::fromUtf8("\xE6\x97\xA5.jpg"),
                            "100%.jpg"};
    // The expected list keeps the input order and skips "ok.jpg" and "100%.jpg": a percent sign is
    // doubled, not a reason to leave a name out.
    const std::vector<player::LeftOutName> expected{
        {"say\"hi\".jpg", "holds a double quote"},
        {"*.jpg", "holds a wildcard, * or ?"},
        {"a?.jpg", "holds a wildcard, * or ?"},
        {"a\tb.jpg", "holds a control character"},
        {QString::fromUtf8("a\xC2\x85.jpg"), "holds a control character"},
        {QString::fromUtf8("\xE6\x97\xA5.jpg"), "holds characters that the code page CP1252 lacks"},
    };
    EXPECT_EQ(player::leftOutNames(names, kCp1252), expected);
    // Every name gets a line or is named as left out, never both.
    EXPECT_EQ(selectionLines(names, kCp1252).size() + expected.size(), size_t(names.size()));
    // With no refused names the result is an empty vector.
    EXPECT_EQ(player::leftOutNames({"a.jpg", QString::fromUtf8("caf\xC3\xA9.jpg")}, kCp1252),
              std::vector<player::LeftOutName>());
}

TEST(SavedMessage, NamesTheLeftOutPhotosAndWhy) {
    // With nothing left out the message is the confirmation line alone.
    EXPECT_EQ(player::savedMessage({}).toStdString(), "Selection information Saved to file!");
    // One name gets the singular wording, and each left-out name follows on its own line with its
    // reason in parentheses.
    EXPECT_EQ(player::savedMessage({{"*.jpg", "holds a wildcard, * or ?"}}).toStdString(),
              "Selection information Saved to file!\n\n"
              "1 marked photo was left out: its name cannot be written safely as a command.\n"
              "*.jpg (holds a wildcard, * or ?)");
    // A control character is shown as the replacement character, not acted on.
    EXPECT_EQ(player::savedMessage({{"say\"hi\".jpg", "holds a double quote"},
                                    {"a\nb.jpg", "holds a control character"}})
                  .toStdString(),
              "Selection information Saved to file!\n\n"
              "2 marked photos were left out: their names cannot be written safely as commands.\n"
              "say\"hi\".jpg (holds a double quote)\n"
              "a\xEF\xBF\xBD"
              "b.jpg (holds a control character)");
}

// Names and entries are matched by position, and only the exact string "1" marks a photo.
TEST(MarkedNames, OnlyEntriesThatAreExactlyOne) {
    const QStringList names{"p0.jpg", "p1.jpg", "p2.jpg"};
    EXPECT_EQ(markedNames(names, {"1", "0", "1"}), (QStringList{"p0.jpg", "p2.jpg"}));
    EXPECT_EQ(markedNames(names, {"0", "0", "0"}), QStringList());
    // A trailing space, a leading zero and "true" all count as unmarked.
    EXPECT_EQ(markedNames(names, {"1 ", "01", "true"}), QStringList());

    // Marked, then unmarked: the entry goes back to "0" and the photo is not listed.
    QStringList selected{"0", "1", "0"};
    selected[1] = "0";
    EXPECT_EQ(markedNames(names, selected), QStringList());
}

// The whole path in order: markedNames drops "b c.jpg", selectionLines quotes the other two, and
// selectionListBytes encodes them in CP1252 with no leading mark, so the non-ASCII letter becomes
// a single byte.
TEST(SelectionListBytes, PhotosZeroAndTwoOfThreeInCp1252) {
    const QStringList names{"a.jpg", "b c.jpg", QString::fromUtf8("caf\xC3\xA9.jpg")};
    const std::string bytes =
        selectionListBytes(selectionLines(markedNames(names, {"1", "0", "1"}), kCp1252), kCp1252);
    EXPECT_EQ(bytes,
              "rename \"a.jpg\" \"_removea.jpg\"\r\n"
              "rename \"caf\xE9.jpg\" \"_removecaf\xE9.jpg\"\r\n");
}

TEST(SelectionListBytes, Utf8BeginsWithByteOrderMark) {
    const QStringList names{QString::fromUtf8("caf\xC3\xA9.jpg"), "b.jpg"};
    EXPECT_EQ(selectionListBytes(selectionLines(names, kUtf8), kUtf8),
              "\xEF\xBB\xBF"
              "rename \"caf\xC3\xA9.jpg\" \"_removecaf\xC3\xA9.jpg\"\r\n"
              "rename \"b.jpg\" \"_removeb.jpg\"\r\n");
}

// An empty list still gets the three-byte mark in UTF-8, so a UTF-8 file is never empty.
TEST(SelectionListBytes, NoLinesGivesEmptyFileOrBomAlone) {
    EXPECT_EQ(selectionListBytes({}, kCp1252), "");
    EXPECT_EQ(selectionListBytes({}, kUtf8), "\xEF\xBB\xBF");
}

// Refused names are dropped without reordering the rest: "50%.jpg" still comes last of the
// accepted names, with its percent sign doubled.
TEST(SelectionListBytes, HostileNamesAmongOthersKeepTheirOrder) {
    const QStringList names{"z.jpg", "bad\".jpg", "a & b.jpg", "x\ty.jpg", "50%.jpg"};
    EXPECT_EQ(selectionListBytes(selectionLines(names, kCp1252), kCp1252),
              "rename \"z.jpg\" \"_removez.jpg\"\r\n"
              "rename \"a & b.jpg\" \"_removea & b.jpg\"\r\n"
              "rename \"50%%.jpg\" \"_remove50%%.jpg\"\r\n");
}

}  // namespace
