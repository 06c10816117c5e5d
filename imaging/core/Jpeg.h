#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/ByteStream.h"
#include "imaging/core/Bitmap.h"
#include "imaging/core/Budget.h"

namespace imaging {

// Resolution reported for a picture whose file states none.
inline constexpr int kDefaultDpi = 96;

// What a decoder is asked for. The defaults load the full picture as it is stored.
struct DecodeOptions {
    // Turn the picture as its EXIF orientation tag says (JPEG, TIFF, camera raw).
    bool adjustOrientation = false;
    // Smallest fraction of the full size the caller needs (0 < minScale <= 1). A JPEG is then
    // decoded at the smallest DCT scale N/8 whose result is still at least this big on both
    // sides, e.g. 0.55 decodes at 5/8. The result is NOT resampled to the fraction: the caller
    // resamples from whatever came out (see LoadResult::fullWidth/fullHeight).
    double minScale = 1.0;
    // Thumbnails: when both are > 0 the result is the picture fitted into this box, aspect kept,
    // never enlarged (JPEG: smallest DCT scale covering the fitted size, then a cheap resample).
    // A box overrides minScale.
    int boxWidth = 0;
    int boxHeight = 0;
    // What this decode may cost (core/Budget.h).
    DecodeLimits limits = kDecodeLimits;
    // A budget shared with other decodes (the grid's loaders): the decode reserves its estimated
    // cost here before it allocates, and waits while the others hold too much. Null: none.
    MemoryBudget* budget = nullptr;
    // Asked before the decode starts, at every metadata segment and scan of a JPEG and between
    // batches of rows, on the decoding thread; once it returns true the load stops and fails
    // with the message "Cancelled".
    std::function<bool()> cancelled;
};

// The outcome of one load. Errors belong to the call: nothing global is set.
struct LoadResult {
    bool ok = false;
    std::string message;  // why it failed (empty on success)
    std::string format;   // decoder that produced the picture ("JPEG", "PNG", ...)
    int fullWidth = 0;    // the picture's full size, after orientation, before any scaling
    int fullHeight = 0;
    int orientation = 1;  // EXIF/TIFF orientation tag found (1 when none)
    // The load failed for a shared, passing reason (a library's process-wide limit, memory that
    // other loads held), not for the file: the caller runs it again, never stores it as failed.
    bool retry = false;
    explicit operator bool() const { return ok; }
};

// Admits a decode whose estimated cost is `bytes`: refuses it ("Picture too large" in `result`)
// when it exceeds options.limits.decodeBytes, else takes it from options.budget (waiting while
// the budget is short, "Cancelled" once options.cancelled says so) into `held`. Every decoder calls
// it after the header, before allocating.
bool admitDecode(const DecodeOptions& options, uint64_t bytes, MemoryBudget::Reservation& held,
                 LoadResult& result);

// Fills `bitmap` with the picture left by a failed load: 1 x 1 black RGB at kDefaultDpi.
// A failed load never leaves the previous picture's pixels behind.
void setFailedPicture(Bitmap& bitmap);

// Decodes one JPEG held in memory (starting with FF D8). DPI from the JFIF header, else from the
// EXIF resolution, else kDefaultDpi. CMYK/YCCK and grey are converted to RGB. A truncated stream
// yields what was decoded (ok, message says so). On failure `bitmap` holds setFailedPicture().
LoadResult decodeJpeg(const uint8_t* data, size_t size, Bitmap& bitmap,
                      const DecodeOptions& options = {});

// The same from `source` at its present position, read through: nothing of the file is held but
// a 64 KiB buffer and the first EXIF block. After the call the position is unspecified.
LoadResult decodeJpeg(common::ByteSource& source, Bitmap& bitmap,
                      const DecodeOptions& options = {});

// What decodeJpeg would reserve for the JPEG at the source's present position with `options`
// (scale, thumbnail box, orientation; progressive files hold their coefficients), read from the
// header alone, or nullopt when the decode would be refused (not a JPEG, too large, too large for
// its data, over options.limits.decodeBytes). Reserves nothing. The position is left unspecified.
// `header`, when given, receives the full size and orientation as a load reports them.
std::optional<uint64_t> jpegDecodeCost(common::ByteSource& source,
                                       const DecodeOptions& options = {},
                                       LoadResult* header = nullptr);

// Loads a JPEG from `stream` at its present position p with the JPEG start search: positions
// p .. p + 149 are tested in order for FF D8 FF and the JPEG is decoded from the first match.
// No match (or the stream ends first) is a failed load. After the call the stream position is
// unspecified. Stream read errors become a failed load. Thread-safe on distinct streams.
LoadResult loadJpegFromStream(common::ByteSource& stream, Bitmap& bitmap,
                              const DecodeOptions& options = {});

// What encodeJpeg holds beside the bitmap it is given, for a width x height picture: the
// coefficients that its optimised Huffman tables keep for a second pass.
uint64_t jpegEncodeCost(int width, int height);

// The start search alone: the offset from the present position of the first FF D8 FF within
// `searchLength` positions, or -1. Leaves the stream at its starting position.
int64_t findJpegStart(common::ByteSource& stream, int searchLength = 150);

struct JpegEncodeOptions {
    int quality = 90;  // 1..100
    bool optimizeHuffman = true;
};

// Writes `bitmap` (RGB or RGBA; alpha dropped) to `out` at its position as one complete JPEG
// stream (SOI .. EOI, nothing before or after), baseline, 4:2:0, with a JFIF header that records
// bitmap.dpiX / dpiY in dots per inch (clamped to 1..65535; 0 is written as kDefaultDpi).
// Streams to `out` as it encodes (64 KiB writes). Throws std::runtime_error on an encoder error;
// an exception of `out` passes through unchanged (what was written until then stays written).
void encodeJpeg(const Bitmap& bitmap, common::ByteSink& out, const JpegEncodeOptions& options = {});

}  // namespace imaging
