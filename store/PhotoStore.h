#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ByteStream.h"

namespace store {

// The photo store appended behind the player copy. All integers are unsigned 32-bit
// little-endian words:
//   NameBlockSize, NameBlock, PhotoCount, PhotoOffsets[PhotoCount], 3 reserved zero words,
//   PhotoData (the JPEG streams back to back), StoreStart (file offset of NameBlockSize).

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        NoStore,   // the file's end does not lead to a store (a bare player file)
        Damaged,   // a store is there but its fields do not fit the file
        TooLarge,  // a store to be written would not fit in 32-bit positions
    };
    StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The index as the player keeps it.
struct StoreIndex {
    std::string nameBlock;              // NameBlock bytes as stored
    uint32_t photoCount = 0;            // PhotoCount
    std::vector<uint32_t> fileOffsets;  // [0]: base position; [i >= 1]: PhotoOffsets[i]
    uint32_t basePosition = 0;          // file position right behind PhotoOffsets, low 32 bits
    uint32_t storeStart = 0;            // StoreStart
    uint64_t fileSize = 0;
};

// Reads the index from the end of `file` and leaves the file positioned at the start of
// PhotoData. Every field is checked against the file's length before it is used; a file that
// does not hold a well-formed store raises StoreError.
StoreIndex readStore(common::ByteSource& file);

// How far a photo's read position lies before its JPEG data.
constexpr uint32_t kReadPositionLead = 12;

// Where photo `i` is read from: the base position plus PhotoOffsets[i], modulo 2^32. This lies
// kReadPositionLead bytes before the photo's JPEG data.
inline uint32_t readPosition(uint32_t basePosition, uint32_t photoOffset) {
    return basePosition + photoOffset;  // unsigned: wraps modulo 2^32
}
// Where photo `i` is read from, with the offsets as the player keeps them ([0]: the base position,
// [i >= 1]: PhotoOffsets[i]): photo 0 at the base position itself.
inline uint32_t readPosition(const std::vector<uint32_t>& fileOffsets, size_t i) {
    const uint32_t base = fileOffsets.at(0);
    return i == 0 ? base : readPosition(base, fileOffsets.at(i));
}
inline uint32_t readPosition(const StoreIndex& index, size_t i) {
    return readPosition(index.fileOffsets, i);
}

// Where one photo's bytes lie in the file: from its read position up to the next photo's JPEG
// data or the store's final four bytes (StoreStart).
struct PhotoRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The range of every photo, in store order, with the offsets as the player keeps them. A range
// never reaches past the photo data; a photo that lies outside the file gets an empty range.
std::vector<PhotoRange> photoRanges(const std::vector<uint32_t>& fileOffsets, uint64_t fileSize);

// Appends a store behind the current end of `target` (its position is taken as StoreStart), in
// one pass: the fields, then `photoDataSize` bytes copied from `photoData` at its current
// position, then StoreStart. Refuses (StoreError::TooLarge) before writing anything when the
// finished file would not be describable with 32-bit positions, and (std::invalid_argument) when
// the fields break the layout's rules.
void appendStore(common::ByteSink& target, const std::string& nameBlock,
                 const std::vector<uint32_t>& photoOffsets, common::ByteSource& photoData,
                 uint64_t photoDataSize);

// Size in bytes of a store with these contents: 24 + L + 4N + S.
uint64_t storeSize(uint64_t nameBlockSize, uint64_t photoCount, uint64_t photoDataSize);

}  // namespace store
