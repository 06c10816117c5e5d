/*
 * Tests the byte layout of the photo store appended behind a player and how the reader and writer
 * handle it. The layout is: name block size, name block, photo count, one offset per photo, 12
 * zero bytes, the photo data, and a trailing word that gives where the store starts. appendTo
 * writes a store behind given player bytes, and the tests check exact bytes or read them back with
 * readStore. Later tests patch single words of a good file to check that each broken field gives a
 * typed error.
 */
#include <gtest/gtest.h>

#include "common/ByteStream.h"
#include "store/PhotoStore.h"

namespace {

// Four bytes, least significant first. For example, word(7) is "\x07\0\0\0".
std::string word(uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

// A fake photo stream of `n` bytes that starts like a JPEG.
std::string photo(size_t n, char fill) {
    std::string s(n, fill);
    s[0] = char(0xFF);
    s[1] = char(0xD8);
    return s;
}

// Returns the player bytes followed by the store built from names, offsets relative to data, and
// the data itself.
std::string appendTo(std::string player, const std::string& names,
                     const std::vector<uint32_t>& offsets, const std::string& data) {
    common::MemoryStream target(std::move(player));
    // Moves to the end so the store lands behind the player bytes whatever position the stream
    // starts at.
    target.seek(target.size());
    common::MemoryStream source(data);
    store::appendStore(target, names, offsets, source, data.size());
    return target.bytes;
}

TEST(PhotoStore, OnePhotoLayoutIsByteExact) {
    const std::string jpeg = photo(10, 'x');
    const std::string file = appendTo("", "a.jpg\r\n", {0}, jpeg);
    // 4 (name size) + 7 (names) + 4 (count) + 4 (offset) + 12 zero bytes + data + 4 (store start)
    // gives the 35 bytes of overhead checked below.
    const std::string expected =
        word(7) + "a.jpg\r\n" + word(1) + word(0) + std::string(12, '\0') + jpeg + word(0);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), 35 + jpeg.size());
}

TEST(PhotoStore, TwoPhotosBehindAPlayerSitAtTheListedOffsets) {
    const std::string player(1000, 'P');
    const std::string p0 = photo(37, 'a'), p1 = photo(21, 'b');
    const std::string file = appendTo(player, "a.jpg\r\nb.jpg\r\n", {0, 37}, p0 + p1);
    const size_t P = player.size(), s0 = p0.size(), s1 = p1.size();
    // 46 = 4 + 14 names + 4 count + 8 for two offsets + 12 zeros + 4 trailer.
    ASSERT_EQ(file.size(), P + 46 + s0 + s1);
    EXPECT_EQ(file.substr(0, P), player);
    EXPECT_EQ(file.substr(P, 4), word(14));
    EXPECT_EQ(file.substr(P + 18, 4), word(2));
    EXPECT_EQ(file.substr(P + 22, 8), word(0) + word(37));
    EXPECT_EQ(file.substr(P + 30, 12), std::string(12, '\0'));
    EXPECT_EQ(file.substr(P + 42, s0), p0);
    EXPECT_EQ(file.substr(P + 42 + s0, s1), p1);
    EXPECT_EQ(file.substr(P + 42 + s0 + s1), word(uint32_t(P)));
}

TEST(PhotoStore, ReaderReturnsTheIndexAsThePlayerKeepsIt) {
    const std::string player(123, 'P');
    const std::string names = "my photo.final.jpg\r\nb.jpg\r\nc.jpg\r\n";
    const std::string p0 = photo(50, 'a'), p1 = photo(30, 'b'), p2 = photo(20, 'c');
    common::MemoryStream file(appendTo(player, names, {0, 50, 80}, p0 + p1 + p2));

    const store::StoreIndex index = store::readStore(file);
    EXPECT_EQ(index.storeStart, 123u);
    EXPECT_EQ(index.nameBlock, names);
    EXPECT_EQ(index.photoCount, 3u);
    // Base is where the offset list ends: 123 + 8 (size and count words) + 34 name bytes + 12 =
    // 177.
    const uint32_t base = 123 + 8 + uint32_t(names.size()) + 4 * 3;
    EXPECT_EQ(index.basePosition, base);
    // The reader replaces the first offset, which is 0, with the base and keeps the others
    // relative to the data, as the player holds them.
    EXPECT_EQ(index.fileOffsets, (std::vector<uint32_t>{base, 50, 80}));
    EXPECT_EQ(file.position(), base + 12u) << "left at the start of the photo data";

    // Each read position lies 12 bytes before the photo's data.
    const std::vector<std::string> photos = {p0, p1, p2};
    for (uint32_t i = 0; i < 3; ++i) {
        // Photo 1 reads from 177 + 50 = 227, and its bytes start 12 later at 239, which is base +
        // 12 + 50.
        const uint32_t p = store::readPosition(index, i);
        EXPECT_EQ(file.bytes.substr(p + 12, photos[i].size()), photos[i]) << i;
    }
}

TEST(PhotoStore, ReadPositionWrapsModulo32Bits) {
    // Adding 0x20 to 0xFFFFFFF0 wraps to 0x10, not 0x100000010.
    EXPECT_EQ(store::readPosition(0xFFFFFFF0u, 0x20u), 0x10u);
    EXPECT_EQ(store::readPosition(100u, 0u), 100u);
    store::StoreIndex index;
    index.fileOffsets = {0xFFFFFF00u, 0x200u};
    EXPECT_EQ(store::readPosition(index, 0), 0xFFFFFF00u);
    // Entry 1 is read as entry 0 plus its own offset: 0xFFFFFF00 + 0x200 wraps to 0x100.
    EXPECT_EQ(store::readPosition(index, 1), 0x100u);
    // The offsets as the player keeps them: the same positions, and no read outside the list.
    EXPECT_EQ(store::readPosition(index.fileOffsets, 0), 0xFFFFFF00u);
    EXPECT_EQ(store::readPosition(index.fileOffsets, 1), 0x100u);
    // Only entries inside the list can be read, so index 2 of two entries and index 0 of an empty
    // list both throw.
    EXPECT_THROW(store::readPosition(index.fileOffsets, 2), std::out_of_range);
    EXPECT_THROW(store::readPosition(std::vector<uint32_t>{}, 0), std::out_of_range);
}

TEST(PhotoStore, WriterRefusesAStoreThatWouldReach4GiB) {
    // A source that claims more data than it holds: the refusal must come before any write.
    common::MemoryStream target(std::string(16, 'P'));
    target.seek(target.size());
    common::MemoryStream source("");
    // 16 player bytes + 24 for the size, count, offset and zero words + 7 names + 4 trailer + data
    // comes to exactly 2^32, which is already refused.
    const uint64_t data = (uint64_t(1) << 32) - 16 - 24 - 7 - 4 - 0;  // total exactly 2^32
    try {
        store::appendStore(target, "a.jpg\r\n", {0}, source, data);
        FAIL() << "no error";
    } catch (const store::StoreError& e) {
        EXPECT_EQ(e.kind(), store::StoreError::Kind::TooLarge);
        EXPECT_NE(std::string(e.what()).find("4 GiB"), std::string::npos);
    }
    // The source holds no bytes at all, so only a size check made before writing can leave the
    // target untouched.
    EXPECT_EQ(target.bytes, std::string(16, 'P')) << "nothing written";
}

TEST(PhotoStore, WriterRejectsBrokenFields) {
    common::MemoryStream source(photo(10, 'x'));
    const struct {
        std::string names;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"", {0}}, {"a\r\n", {}}, {"a\r\n", {3}}, {"a\r\nb\r\n", {0, 10}}, {"a\r\nb\r\n", {0, 0}}};
    for (const auto& c : cases) {
        common::MemoryStream target;
        // An earlier call may have read from the source, so each case starts from its first byte
        // again.
        source.seek(0);
        EXPECT_THROW(store::appendStore(target, c.names, c.offsets, source, 10),
                     std::invalid_argument);
        EXPECT_TRUE(target.bytes.empty());
    }
}

// Damaged and missing stores: each gives a typed error, never a read past the end.
TEST(PhotoStore, ReaderRejectsFilesWithoutAWellFormedStore) {
    const std::string good = appendTo(std::string(64, 'P'), "a.jpg\r\nb.jpg\r\n", {0, 20},
                                      photo(20, 'a') + photo(20, 'b'));
    const size_t P = 64;
    // Returns a copy of the good file with the 4 bytes at `at` replaced by v.
    auto patched = [&](size_t at, uint32_t v) {
        std::string s = good;
        s.replace(at, 4, word(v));
        return s;
    };
    using K = store::StoreError::Kind;
    // NoStore is expected where the trailer or header does not frame a store. Damaged is expected
    // where the frame holds but the count or offsets do not fit. Positions: P is the name size,
    // P+18 the count, P+22 and P+26 the two offsets, and the last word the store start.
    const struct {
        const char* name;
        std::string bytes;
        K kind;
    } cases[] = {
        {"empty file", "", K::NoStore},
        {"bare player (ELF-like end)",
         std::string("\x7f"
                     "ELF",
                     4) +
             std::string(4000, '\1') + word(0),
         K::NoStore},
        {"truncated store", good.substr(0, good.size() - 7), K::NoStore},
        {"StoreStart past the end", patched(good.size() - 4, uint32_t(good.size() + 10)),
         K::NoStore},
        {"StoreStart at the last word", patched(good.size() - 4, uint32_t(good.size() - 4)),
         K::NoStore},
        {"huge NameBlockSize", patched(P, 0xFFFFFFF0u), K::NoStore},
        {"zero NameBlockSize", patched(P, 0), K::NoStore},
        {"zero PhotoCount", patched(P + 18, 0), K::NoStore},
        {"huge PhotoCount", patched(P + 18, 0x40000000u), K::Damaged},
        {"offset past the data", patched(P + 26, 41), K::Damaged},
        {"wrapping offset", patched(P + 26, 0xFFFFFFF0u), K::Damaged},
        {"first offset not zero", patched(P + 22, 4), K::Damaged},
    };
    for (const auto& c : cases) {
        common::MemoryStream file(c.bytes);
        try {
            store::readStore(file);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const store::StoreError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        }
    }
    // Three photos whose offsets fall back.
    common::MemoryStream falling(appendTo("", "a\r\nb\r\nc\r\n", {0, 20, 30},
                                          photo(20, 'a') + photo(10, 'b') + photo(10, 'c')));
    // 4 (name size) + 9 names + 4 (count) + 8 reaches the third offset. Setting it to 15 puts it
    // below the second offset of 20.
    falling.bytes.replace(4 + 9 + 4 + 8, 4, word(15));
    EXPECT_THROW(store::readStore(falling), store::StoreError);
}

TEST(PhotoStore, EmptyPlayerGivesAStoreAtOffsetZero) {
    common::MemoryStream file(appendTo("", "a.jpg\r\n", {0}, photo(5, 'z')));
    const auto index = store::readStore(file);
    EXPECT_EQ(index.storeStart, 0u);
    // With no player the store starts at 0, and the base is 4 + 7 names + 4 count + 4 for one
    // offset = 19.
    EXPECT_EQ(index.basePosition, 4u + 7u + 4u + 4u);
}

}  // namespace
