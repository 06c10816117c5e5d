#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "imaging/core/Bitmap.h"

namespace imaging {

// What one decode may cost. Every decoder checks its estimate against these numbers after the
// header and before it allocates pixels, so that what a load takes follows from what its data can
// hold and from this fixed budget, never from what a header claims.
//
// The numbers, from real photographs:
// - a 100 MP camera photo (11648 x 8736) decodes to 305 MB of RGB; a 200 MP stitched panorama
//   (20000 x 10000) to 600 MB. A progressive JPEG holds its coefficients as well: 128 bytes per
//   8 x 8 block of every component, 3 bytes a pixel at 4:2:0, so 600 MB more for a progressive
//   panorama. decodeBytes leaves room for that and the library's tables.
// - the largest camera file is a 16-bit uncompressed 100 MP TIFF (about 600 MB); a 200 MP
//   panorama as JPEG is 60-150 MB. No photo file is bigger than kMaxFileBytes.
// - encoders write a progressive JPEG in 10 scans (mozjpeg's search up to about 20); 200 is
//   ten times that.
// - Huffman-coded JPEG spends at least one bit on every 8 x 8 block of every component (the DC
//   code), so N bytes of entropy-coded data cannot describe more than 512 N pixels; a file that
//   claims far more is padding its size out of nothing. Only scan data counts: metadata segments
//   and bytes after EOI back nothing.
// - deflate expands at most 1032 times, so a PNG's rows cannot exceed 1032 times its image data
//   (its IDAT chunks).
// - a camera writes fewer than 20 APPn/COM segments; an ICC profile is split into at most 255
//   APP2 segments and a phone's extended XMP (depth maps) into a few hundred 64 KiB APP1
//   segments. 4096 is several times all of that together. Only the first EXIF block (one
//   segment, at most 64 KiB) is kept; every other segment is skipped unread, by a seek.
// - PNG: libpng allocates a whole chunk before it checks it. The chunks a photo is read with
//   (palette, transparency, gamma) take at most a few kilobytes; text, ICC profiles, EXIF and
//   palette suggestions are skipped unread, never kept; 8 MB bounds whatever else comes. A
//   photo has a few dozen chunks before its image data; 4096 bounds the time spent walking a
//   file of empty chunks.
// - a picture of up to 16 MP is decoded whatever its data holds (48 MB of RGB): a photo cut off
//   in transfer still shows what arrived; only larger claims must be backed by data.
struct DecodeLimits {
    // The largest picture a decoder produces (width * height).
    int64_t maxPixels = kMaxPixels;
    // Memory one decode may take for its pixels and the library's working buffers.
    uint64_t decodeBytes = uint64_t(1280) << 20;
    // Larger files are refused by their size, before a byte is read.
    uint64_t maxFileBytes = uint64_t(768) << 20;
    // A JPEG with more scans than this is refused.
    int maxJpegScans = 200;
    // A JPEG with more APPn and COM segments than this is refused.
    int maxJpegMarkerSegments = 4096;
    // The largest PNG chunk before the image data that libpng may allocate.
    uint32_t maxPngChunkBytes = uint32_t(8) << 20;
    // A PNG with more chunks than this before its image data is refused.
    int maxPngChunksBeforeData = 4096;
    // Pictures up to this size are decoded however short their data.
    int64_t untrustedPixels = int64_t(1) << 24;
    // Pixels one byte of Huffman-coded JPEG data can describe (one bit per 8 x 8 block).
    int64_t jpegPixelsPerByte = 512;
    // Highest expansion of deflated data.
    int64_t deflateRatio = 1032;
    // JPEG 2000: the most components a photo has (RGB + alpha) and the deepest sample.
    int maxJpeg2000Components = 4;
    int maxJpeg2000Precision = 16;
    // JPEG 2000: the most tiles one picture may be cut into. A 200 MP panorama in 128 x 128 tiles
    // has 12,207; each tile costs up to 16 KB of OpenJPEG's header records (below) before its
    // data is read, so 16384 tiles hold 256 MB. Every tile has at least one tile part of 14 bytes
    // or more, so a code stream shorter than that for its tiles is refused as well.
    int64_t maxJpeg2000Tiles = 16384;
    int64_t jpeg2000TilePartBytes = 14;

    // ---- Readers of JPEG 2000, DICOM and ImageMagick formats ----
    // JPEG 2000: what OpenJPEG 2.5 keeps for every tile as it reads the main header, before a
    // byte of the tile: its coding parameters (32 progression orders, about 5.5 KB) and index
    // entry; and for every component of every tile its style (97 quantisation step sizes and 33
    // precinct sizes, about 1.1 KB). Rounded up.
    uint64_t jpeg2000TileBytes = 8 << 10;
    uint64_t jpeg2000TileComponentBytes = 2 << 10;
    // JPEG 2000: a code-block's record with its share of two tag trees (about 160 bytes), and a
    // precinct's record with its trees' heads (about 200 bytes). They are made for every
    // resolution of the tile being decoded, the dropped ones too, so they follow the full
    // geometry even for a thumbnail.
    uint64_t jpeg2000CodeBlockBytes = 256;
    uint64_t jpeg2000PrecinctBytes = 256;
    // JPEG 2000: the most tile-part headers read ahead for their coding style. A tile part takes
    // at least 14 bytes; a photo has one to four per tile.
    int64_t maxJpeg2000TileParts = 1 << 18;
    // JPEG 2000: the most marker segments read in all those headers, each one read of the file.
    // A photo has a few a tile part (coding style, quantisation, packet lengths): 16384 tiles in
    // four parts of eight segments are half a million.
    int64_t maxJpeg2000HeaderSegments = 1 << 20;
    // DICOM: rows a reduced (thumbnail) decode reads at once; each read is one pread of the rows'
    // bytes, so a 16384-wide 16-bit row costs 32 KB and a batch 2 MB.
    int dicomRowBatch = 64;
};

inline constexpr DecodeLimits kDecodeLimits{};

// The budget the builder's thumbnail grid shares among all its loaders: six threads together take
// no more than this for their decodes; a decode that does not fit waits for the others.
inline constexpr uint64_t kGridBudgetBytes = uint64_t(1) << 30;

// A shared memory budget in bytes. A decode reserves its estimated cost before it allocates and
// gives it back when done; a reservation that does not fit waits until enough is given back. A
// request larger than the whole budget is granted when nothing else is reserved, so it cannot wait
// forever. A thread that already holds part of the budget and asks for more (a load holding its
// file, then reserving its decode) is granted once every reserved byte belongs to waiting
// threads: none of them would give anything back, and they would wait for each other forever.
// Thread-safe.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t bytes) : capacity_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    uint64_t capacity() const { return capacity_; }
    uint64_t reserved() const;
    // The most that was reserved at once since construction.
    uint64_t peak() const;
    // Reservations asked for and not yet granted.
    size_t waiting() const;

    // Holds `bytes` of the budget until destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { release(); }
        void release();
        uint64_t bytes() const { return bytes_; }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, uint64_t bytes, std::thread::id owner)
            : budget_(budget), bytes_(bytes), owner_(owner) {}
        MemoryBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
        std::thread::id owner_;  // the thread that reserved
    };

    // Blocks until `bytes` fit beside the other reservations.
    Reservation reserve(uint64_t bytes);
    // The same, given up once `cancelled` returns true while waiting: then nullopt.
    std::optional<Reservation> reserve(uint64_t bytes, const std::function<bool()>& cancelled);

private:
    struct Holder {
        uint64_t bytes = 0;
        bool waiting = false;
    };
    void giveBack(uint64_t bytes, std::thread::id owner);
    uint64_t heldByWaiting() const;

    const uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t reserved_ = 0;
    uint64_t peak_ = 0;
    std::unordered_map<std::thread::id, Holder> holders_;
};

// Whether `dataBytes` can hold a picture of `pixels` when each byte holds at most `pixelsPerByte`
// of them; pictures up to limits.untrustedPixels always can.
bool dataCanHold(uint64_t pixels, uint64_t dataBytes, uint64_t pixelsPerByte,
                 const DecodeLimits& limits);

// The bytes of a w x h picture with `channels` bytes per pixel, saturating instead of wrapping.
uint64_t pictureBytes(int64_t width, int64_t height, int channels);

}  // namespace imaging
