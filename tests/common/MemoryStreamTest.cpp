/*
 * GoogleTest cases for common::MemoryStream. They cover reading from the current position, seeking
 * past the end, writes that overwrite and then extend, clearing, and construction from a buffer.
 * readAll reads in chunks of a given size until read returns 0.
 */
#include <gtest/gtest.h>

#include "common/ByteStream.h"

namespace {

// A loop of chunk-sized reads shows that consecutive reads continue where the last one stopped; 10
// bytes read 3 at a time come back whole.
std::string readAll(common::ByteSource& source, size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    while (size_t n = source.read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
    return out;
}

TEST(MemoryStream, ReadsFromItsPositionAndStopsAtTheEnd) {
    common::MemoryStream s(std::string("abcdefghij"));
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(s.position(), 0u);
    EXPECT_EQ(readAll(s, 3), "abcdefghij");
    EXPECT_EQ(s.position(), 10u);
    char c = 0;
    EXPECT_EQ(s.read(&c, 1), 0u) << "nothing behind the end";
    s.seek(7);
    EXPECT_EQ(readAll(s, 16), "hij");
    // A seek beyond the end is allowed and kept as the position, but reading there gives nothing.
    s.seek(25);
    EXPECT_EQ(s.read(&c, 1), 0u) << "a position past the end reads nothing";
    EXPECT_EQ(s.position(), 25u);
}

TEST(MemoryStream, WritesOverwriteThenExtendAtThePosition) {
    const struct {
        const char* name;
        std::string start;
        uint64_t at;
        std::string data;
        std::string expected;
    } cases[] = {
        {"fresh stream appends", "", 0, "xyz", "xyz"},
        {"behind the end", "abc", 3, "de", "abcde"},
        {"inside", "abcdef", 2, "XY", "abXYef"},
        {"across the end", "abcd", 3, "XYZ", "abcXYZ"},
        {"past the end fills with zeros", "ab", 4, "Z", std::string("ab\0\0Z", 5)},
        {"nothing", "abc", 1, "", "abc"},
    };
    // Each case seeks to a position and writes. Writing "Z" at 4 into "ab" fills bytes 2 and 3
    // with zeros. In every case the position ends just behind the written data.
    for (const auto& c : cases) {
        common::MemoryStream s(c.start);
        s.seek(c.at);
        s.write(c.data.data(), c.data.size());
        EXPECT_EQ(s.bytes, c.expected) << c.name;
        EXPECT_EQ(s.position(), c.at + c.data.size()) << c.name;
    }
}

TEST(MemoryStream, ClearEmptiesAndRewinds) {
    common::MemoryStream s;
    s.write("hello", 5);
    s.clear();
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.position(), 0u);
    s.write("ab", 2);
    EXPECT_EQ(s.bytes, "ab");
}

// Changing the source vector after construction must not reach the stream, so the stream holds its
// own bytes.
TEST(MemoryStream, CopiesTheBytesItIsMadeFrom) {
    std::vector<uint8_t> data = {1, 2, 3};
    common::MemoryStream s(data.data(), data.size());
    data[0] = 9;
    uint8_t b[3] = {};
    ASSERT_EQ(s.read(b, 3), 3u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[2], 3);
}

}  // namespace
