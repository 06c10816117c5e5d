#include <gtest/gtest.h>

#include "platform/io/CodePage.h"

using platform::decodeLines;
using platform::encodeLines;

namespace {

using Lines = std::vector<std::string>;

TEST(CodePage, Utf8EncodingStartsWithABomAndEndsEveryLineWithCrLf) {
    EXPECT_EQ(encodeLines({"a.jpg"}, "UTF-8"),
              "\xEF\xBB\xBF"
              "a.jpg\r\n");
    EXPECT_EQ(encodeLines({"Été.jpg", "my photo.v2.jpg"}, "UTF-8"),
              "\xEF\xBB\xBF"
              "\xC3\x89t\xC3\xA9.jpg\r\nmy photo.v2.jpg\r\n");
    EXPECT_EQ(encodeLines({}, "UTF-8"), "\xEF\xBB\xBF") << "a BOM alone for no lines";
}

TEST(CodePage, SingleByteCodePageReplacesWhatItLacksWithQuestionMark) {
    // CP1252 has é and € but no Ω and no CJK.
    EXPECT_EQ(encodeLines({"caf\xC3\xA9 \xE2\x82\xAC.jpg", "\xCE\xA9\xE6\x97\xA5.png"}, "CP1252"),
              "caf\xE9 \x80.jpg\r\n??.png\r\n");
    EXPECT_EQ(encodeLines({}, "CP1252"), "");
    EXPECT_EQ(encodeLines({"\xC3\xA9"}, "ISO-8859-1"), "\xE9\r\n");
}

TEST(CodePage, DecodeSplitsAtEveryKindOfLineBreak) {
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a.jpg", {"a.jpg"}},
        {"a.jpg\r\n", {"a.jpg"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeLines(c.bytes, "CP1252"), c.lines) << c.bytes;
}

TEST(CodePage, DecodeFollowsTheByteOrderMarkBeforeTheCodePage) {
    EXPECT_EQ(decodeLines("\xEF\xBB\xBF"
                          "\xC3\xA9.jpg\r\n",
                          "CP1252"),
              Lines{"\xC3\xA9.jpg"});
    EXPECT_EQ(decodeLines(std::string("\xFF\xFE"
                                      "a\0\r\0\n\0b\0",
                                      10),
                          "CP1252"),
              (Lines{"a", "b"}));
    EXPECT_EQ(decodeLines(std::string("\xFE\xFF\0a\0\r\0\n", 8), "CP1252"), Lines{"a"});
    // Without a mark, the same bytes read differently in different code pages.
    EXPECT_EQ(decodeLines("\xE9.jpg\r\n", "CP1252"), Lines{"\xC3\xA9.jpg"});
    EXPECT_EQ(decodeLines("\xE9.jpg\r\n", "ISO-8859-7"), Lines{"\xCE\xB9.jpg"});
}

TEST(CodePage, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(decodeLines("a\xFF"
                          "b",
                          "UTF-8"),
              Lines{"a\xEF\xBF\xBD"
                    "b"});
    EXPECT_EQ(decodeLines(std::string("\xFF\xFE"
                                      "a",
                                      3),
                          "UTF-8"),
              Lines{"\xEF\xBF\xBD"})
        << "cut UTF-16";
}

TEST(CodePage, RoundTripThroughEachCodePage) {
    const Lines names = {"a.jpg", "my photo.final.JPG", "caf\xC3\xA9.png"};
    for (const char* cp : {"UTF-8", "CP1252", "ISO-8859-1"})
        EXPECT_EQ(decodeLines(encodeLines(names, cp), cp), names) << cp;
}

TEST(CodePage, CLocaleCountsAsUtf8) {
    // The test runs under the C locale unless LANG says otherwise.
    const std::string cp = platform::systemCodePage();
    EXPECT_FALSE(cp.empty());
    if (!std::getenv("LANG") && !std::getenv("LC_ALL") && !std::getenv("LC_CTYPE")) {
        EXPECT_TRUE(platform::isUtf8CodePage(cp)) << cp;
    }
}

}  // namespace
