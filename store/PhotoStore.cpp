/*
 * Reads, writes and measures the photo store kept at the end of a player file, with the layout
 * given in PhotoStore.h. readStore starts at the closing StoreStart word and walks forward from
 * there. It checks every field against the file's length before using it, then rewrites entry 0 of
 * the offsets to the base position; readPosition and photoRanges work on that kept form.
 * appendStore checks its fields and the finished size before its first write, then writes the
 * store in one forward pass. Every word goes through putWord and getWord, so the byte order does
 * not depend on the host.
 */
#include "store/PhotoStore.h"

#include <algorithm>
#include <array>

namespace store {
namespace {

// Every position in the store is one 32-bit word, StoreStart included, so a whole file must stay
// below 2^32 bytes.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;  // positions are 32-bit words
// These zero words lie between PhotoOffsets and PhotoData. Their 12 bytes are why a read position
// lies kReadPositionLead bytes before its JPEG data.
constexpr size_t kReservedWords = 3;

// Little-endian, lowest byte first: 0x01020304 is stored as 04 03 02 01.
void putWord(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

uint32_t getWord(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void writeWord(common::ByteSink& out, uint32_t v) {
    uint8_t b[4];
    putWord(b, v);
    out.write(b, 4);
}

[[noreturn]] void damaged(const std::string& what) {
    throw StoreError(StoreError::Kind::Damaged, "The slide show is damaged: " + what + ".");
}

[[noreturn]] void noStore() {
    throw StoreError(StoreError::Kind::NoStore, "This file holds no slide show.");
}

// A short read here always means the file is cut inside the index, so it is reported as damage and
// not as a missing store.
void readExactly(common::ByteSource& file, void* buffer, size_t count) {
    if (file.read(buffer, count) != count) damaged("the file ends inside the photo index");
}

uint32_t readWord(common::ByteSource& file) {
    uint8_t b[4];
    readExactly(file, b, 4);
    return getWord(b);
}

}  // namespace

// The 24 fixed bytes are NameBlockSize, PhotoCount, the three reserved words and StoreStart, with
// 4 more bytes per offset. E.g. (3, 1, 1) gives 24 + 3 + 4 + 1 = 32, the smallest size readStore
// accepts.
uint64_t storeSize(uint64_t nameBlockSize, uint64_t photoCount, uint64_t photoDataSize) {
    return 24 + nameBlockSize + 4 * photoCount + photoDataSize;
}

StoreIndex readStore(common::ByteSource& file) {
    StoreIndex index;
    index.fileSize = file.size();
    const uint64_t size = index.fileSize;
    // The smallest store: a one-character name with its line end, one photo of one byte.
    if (size < storeSize(3, 1, 1) || size >= kMaxFileSize) noStore();

    // The last word says where the store begins, which is why any amount of player code can sit in
    // front of it.
    file.seek(size - 4);
    index.storeStart = readWord(file);
    const uint64_t start = index.storeStart;
    // Everything between StoreStart and the last word must hold at least the fixed fields.
    if (start > size - storeSize(3, 1, 1)) noStore();
    const uint64_t end = size - 4;  // PhotoData ends here

    file.seek(start);
    const uint64_t nameBlockSize = readWord(file);
    // Behind the names: PhotoCount, one offset, the reserved words and one byte of photo data.
    if (nameBlockSize == 0 || nameBlockSize > end - start - 25) noStore();
    index.nameBlock.resize(nameBlockSize);
    readExactly(file, index.nameBlock.data(), nameBlockSize);

    index.photoCount = readWord(file);
    // afterCount skips NameBlockSize, the names and PhotoCount. In a 32-byte store with StoreStart
    // 0 and three name bytes, end is 28, the names pass at 3 <= 28 - 0 - 25, afterCount is 11 and
    // the count check below passes at 4 + 13 <= 17.
    const uint64_t afterCount = start + 8 + nameBlockSize;
    if (index.photoCount == 0) noStore();
    // The 13 bytes are the reserved words' 12 plus at least one byte of photo data.
    if (4 * uint64_t(index.photoCount) + 13 > end - afterCount)
        damaged("the photo count is too large");

    index.fileOffsets.resize(index.photoCount);
    std::vector<uint8_t> words(4 * size_t(index.photoCount));
    readExactly(file, words.data(), words.size());
    for (uint32_t i = 0; i < index.photoCount; ++i) index.fileOffsets[i] = getWord(&words[4 * i]);

    // base is where the reserved words begin. In the example above, base is 15, PhotoData starts
    // at 27 and holds 1 byte.
    const uint64_t base = afterCount + 4 * uint64_t(index.photoCount);
    const uint64_t dataStart = base + 4 * kReservedWords;
    const uint64_t dataSize = end - dataStart;
    if (index.fileOffsets[0] != 0) damaged("the first photo does not start the photo data");
    // Later offsets may repeat an earlier one but never go back, and each must start inside
    // PhotoData.
    for (uint32_t i = 1; i < index.photoCount; ++i) {
        if (index.fileOffsets[i] < index.fileOffsets[i - 1] || index.fileOffsets[i] >= dataSize)
            damaged("photo " + std::to_string(i + 1) + " lies outside the photo data");
    }
    index.basePosition = uint32_t(base);
    // From here on, entry 0 holds the base position instead of PhotoOffsets[0], which the check
    // above proved to be 0. The readPosition overloads rely on this form.
    index.fileOffsets[0] = index.basePosition;

    std::array<uint8_t, 4 * kReservedWords> reserved{};
    // Reading the reserved words leaves the file at the start of PhotoData.
    readExactly(file, reserved.data(), reserved.size());  // carry no meaning
    return index;
}

void appendStore(common::ByteSink& target, const std::string& nameBlock,
                 const std::vector<uint32_t>& photoOffsets, common::ByteSource& photoData,
                 uint64_t photoDataSize) {
    // All checks come before the first write, so a refused call leaves target untouched.
    if (nameBlock.empty()) throw std::invalid_argument("the name block is empty");
    if (photoOffsets.empty()) throw std::invalid_argument("a slide show needs at least one photo");
    if (photoOffsets.front() != 0) throw std::invalid_argument("the first photo offset must be 0");
    if (photoDataSize == 0) throw std::invalid_argument("the photo data is empty");
    for (size_t i = 1; i < photoOffsets.size(); ++i) {
        // Strictly rising offsets below photoDataSize give each photo at least one byte.
        if (photoOffsets[i] <= photoOffsets[i - 1] || photoOffsets[i] >= photoDataSize)
            throw std::invalid_argument("every photo must be a non-empty part of the photo data");
    }
    const uint64_t storeStart = target.position();
    const uint64_t total =
        storeStart + storeSize(nameBlock.size(), photoOffsets.size(), photoDataSize);
    // total is the finished file's length, counting whatever target already holds in front of the
    // store.
    if (total >= kMaxFileSize) {
        throw StoreError(StoreError::Kind::TooLarge,
                         "The slide show would be " + std::to_string(total) +
                             " bytes long; it must stay below 4 GiB. Select fewer or smaller "
                             "photos.");
    }

    writeWord(target, uint32_t(nameBlock.size()));
    target.write(nameBlock.data(), nameBlock.size());
    writeWord(target, uint32_t(photoOffsets.size()));
    std::vector<uint8_t> words(4 * (photoOffsets.size() + kReservedWords), 0);
    for (size_t i = 0; i < photoOffsets.size(); ++i) putWord(&words[4 * i], photoOffsets[i]);
    target.write(words.data(), words.size());

    // The copy goes in 1 MiB chunks, so memory use does not grow with the photo data.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    for (uint64_t left = photoDataSize; left > 0;) {
        const size_t chunk = size_t(std::min<uint64_t>(left, buffer.size()));
        if (photoData.read(buffer.data(), chunk) != chunk)
            throw StoreError(StoreError::Kind::Damaged, "The photo data ended early.");
        target.write(buffer.data(), chunk);
        left -= chunk;
    }
    // StoreStart is written last, so the file's final word leads readStore back to NameBlockSize.
    writeWord(target, uint32_t(storeStart));
}

std::vector<PhotoRange> photoRanges(const std::vector<uint32_t>& fileOffsets, uint64_t fileSize) {
    const uint64_t dataEnd = fileSize >= 4 ? fileSize - 4 : 0;  // StoreStart closes the file
    std::vector<uint64_t> starts;
    // Read positions are 32-bit and may wrap. They are widened here so that adding the lead to a
    // range end cannot overflow.
    for (size_t i = 0; i < fileOffsets.size(); ++i) starts.push_back(readPosition(fileOffsets, i));
    std::vector<uint64_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());

    std::vector<PhotoRange> ranges;
    for (uint64_t begin : starts) {
        uint64_t end = dataEnd;
        // upper_bound finds the next strictly greater start, so photos sharing a start all end at
        // the next different one. E.g. starts 15 and 20 in a 40-byte file: photo 0 gets [15, 32),
        // because photo 1's JPEG data begins at 20 + 12, and photo 1 gets [20, 36).
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), begin);
        if (next != sorted.end()) end = std::min(end, *next + kReadPositionLead);
        // A start at or past the end of the photo data gives an empty range instead of a reversed
        // one.
        ranges.push_back(begin < end ? PhotoRange{begin, end} : PhotoRange{begin, begin});
    }
    return ranges;
}

}  // namespace store
