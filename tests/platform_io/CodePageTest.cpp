/*
 * Tests the code page conversions, with code pages named by strings. encodeLines ends every line
 * with CRLF and puts a BOM only before UTF-8 output. decodeLines prefers a byte order mark over
 * the named code page, splits at CR, LF or CRLF and returns UTF-8. encodeNameLines replaces what
 * it cannot carry with '?', so each file name stays on one line. displayText shows such bytes as
 * U+FFFD instead.
 */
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
    // With no lines, UTF-8 output is still the three BOM bytes, while the CP1252 case below gives
    // an empty string.
    EXPECT_EQ(encodeLines({}, "UTF-8"), "\xEF\xBB\xBF") << "a BOM alone for no lines";
}

TEST(CodePage, SingleByteCodePageReplacesWhatItLacksWithQuestionMark) {
    // CP1252 has é and € but no Ω and no CJK.
    EXPECT_EQ(encodeLines({"caf\xC3\xA9 \xE2\x82\xAC.jpg", "\xCE\xA9\xE6\x97\xA5.png"}, "CP1252"),
              "caf\xE9 \x80.jpg\r\n??.png\r\n");
    EXPECT_EQ(encodeLines({}, "CP1252"), "");
    EXPECT_EQ(encodeLines({"\xC3\xA9"}, "ISO-8859-1"), "\xE9\r\n");
}

// A final line break adds no empty line, but a blank line between breaks does. A lone CR counts as
// a break, so "a\rb\nc" gives three lines.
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
    // The lengths are passed explicitly because the UTF-16 bytes contain NULs that would end a C
    // string. FF FE marks little-endian and FE FF marks big-endian.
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
    // The BOM is followed by a single byte, half a UTF-16 unit. It decodes to one replacement
    // character rather than being dropped.
    EXPECT_EQ(decodeLines(std::string("\xFF\xFE"
                                      "a",
                                      3),
                          "UTF-8"),
              Lines{"\xEF\xBF\xBD"})
        << "cut UTF-16";
}

// Each of these names can be written in every listed code page, so encoding and then decoding must
// give back the same list.
TEST(CodePage, RoundTripThroughEachCodePage) {
    const Lines names = {"a.jpg", "my photo.final.JPG", "caf\xC3\xA9.png"};
    for (const char* cp : {"UTF-8", "CP1252", "ISO-8859-1"})
        EXPECT_EQ(decodeLines(encodeLines(names, cp), cp), names) << cp;
}

// File names come as bytes in the locale's code page; each is written as one line of it.
TEST(CodePage, NameBytesBecomeOneLineEachInTheirCodePage) {
    // CR, LF, tab, DEL, NEL and NUL become '?' along with bytes invalid in the code page, since
    // any of them could break or hide a line. Valid bytes pass unchanged.
    const struct {
        const char* codePage;
        std::string name;
        std::string line;
    } cases[] = {
        {"UTF-8", "plain.jpg", "plain.jpg"},
        {"UTF-8", "caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
        {"UTF-8", "caf\xE9.jpg", "caf?.jpg"},  // Latin-1 byte: no U+FFFD's three bytes
        {"UTF-8", "a\xC3\x28.jpg", "a?(.jpg"},
        {"UTF-8", "\xED\xA0\x80.jpg", "???.jpg"},  // a surrogate is no character
        {"UTF-8", "a\xC3", "a?"},                  // cut at the end
        {"UTF-8", "cr\rlf\n.jpg", "cr?lf?.jpg"},
        {"UTF-8", "t\tdel\x7f.jpg", "t?del?.jpg"},
        {"UTF-8", "nel\xC2\x85.jpg", "nel?.jpg"},
        {"UTF-8", std::string("nul\0.jpg", 8), "nul?.jpg"},
        {"ISO-8859-1", "caf\xE9.jpg", "caf\xE9.jpg"},  // valid Latin-1 kept byte for byte
        {"ISO-8859-1", "caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
        {"ISO-8859-1", "nel\x85.jpg", "nel?.jpg"},
        {"ISO-8859-1", "lf\n.jpg", "lf?.jpg"},
        {"CP1252", "euro\x80.jpg", "euro\x80.jpg"},
        {"CP1252", "hole\x81.jpg", "hole?.jpg"},  // 0x81 is no character of CP1252
        {"EUC-JP", "\xC6\xFC\xCB\xDC.jpg", "\xC6\xFC\xCB\xDC.jpg"},
        {"EUC-JP", "\xC6.jpg", "?.jpg"},
    };
    for (const auto& c : cases) {
        const std::string bom = platform::isUtf8CodePage(c.codePage) ? "\xEF\xBB\xBF" : "";
        EXPECT_EQ(platform::encodeNameLines({c.name}, c.codePage), bom + c.line + "\r\n")
            << c.codePage << " " << c.name;
        // Decoding the name followed by "next" must give exactly two lines, which proves no name
        // was split by a line break.
        EXPECT_EQ(
            decodeLines(platform::encodeNameLines({c.name, "next"}, c.codePage), c.codePage).size(),
            2u)
            << c.name;
    }
    EXPECT_EQ(platform::encodeNameLines({}, "UTF-8"), "\xEF\xBB\xBF");
    EXPECT_EQ(platform::encodeNameLines({}, "ISO-8859-1"), "");
}

// Unlike encodeNameLines, undecodable bytes here become U+FFFD, one per bad byte, as the FF FE
// case gives two. Valid input comes back as UTF-8.
TEST(CodePage, DisplayTextShowsUndecodableBytesVisibly) {
    const struct {
        const char* codePage;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
        {"UTF-8", "caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg"},
        {"UTF-8", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ISO-8859-1", "caf\xE9.jpg", "caf\xC3\xA9.jpg"},
        {"EUC-JP", "\xC6\xFC.jpg", "\xE6\x97\xA5.jpg"},
        {"UTF-8", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::displayText(c.bytes, c.codePage), c.text)
            << c.codePage << " " << c.bytes;
}

TEST(CodePage, CLocaleCountsAsUtf8) {
    // The test runs under the C locale unless LANG says otherwise.
    const std::string cp = platform::systemCodePage();
    EXPECT_FALSE(cp.empty());
    // The UTF-8 claim is checked only when no locale variable is set, because otherwise the code
    // page depends on the environment.
    if (!std::getenv("LANG") && !std::getenv("LC_ALL") && !std::getenv("LC_CTYPE")) {
        EXPECT_TRUE(platform::isUtf8CodePage(cp)) << cp;
    }
}

}  // namespace
