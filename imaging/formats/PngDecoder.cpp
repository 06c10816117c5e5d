#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the chunk headers say, read before libpng is given the file: the picture's size and
// layout (for the cost), the resolution, and whether the image data can back the size.
struct ChunkWalk {
    std::string error;  // the file is refused with this
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    bool transparency = false;  // a tRNS chunk: libpng makes an alpha channel of it
    int dpiX = 0, dpiY = 0;
    uint64_t imageDataBytes = 0;  // IDAT bytes counted, up to what was needed
};

int dpiFromMetres(uint32_t perMetre) {
    const double dpi = perMetre * 0.0254;
    return dpi >= 1 && dpi < 1e6 ? int(std::lround(dpi)) : 0;
}

// Walks the chunk headers from `start` by their lengths (a seek each, the data unread): the
// chunks before the image data, then the IDAT chunks until they hold `enough(walk)` bytes.
template <class Enough>
ChunkWalk walkChunks(const FileSource& source, uint64_t start, const DecodeLimits& limits,
                     Enough enough) {
    ChunkWalk w;
    const uint64_t size = source.size();
    uint8_t head[16];
    if (source.readAt(start, head, 8) < 8 || std::memcmp(head, kSignature, 8) != 0) {
        w.error = "Not a PNG file";
        return w;
    }
    uint64_t pos = start + 8, need = 0;
    bool inData = false;
    for (int chunks = 0;; ++chunks) {
        if (source.readAt(pos, head, 8) < 8) break;
        const uint32_t length = be32(head);
        const uint8_t* type = head + 4;
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (chunks == 0) {
            uint8_t ihdr[13];
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 ||
                source.readAt(pos + 8, ihdr, 13) < 13) {
                w.error = "PNG header damaged";
                return w;
            }
            w.width = be32(ihdr);
            w.height = be32(ihdr + 4);
            w.bitDepth = ihdr[8];
            w.colourType = ihdr[9];
            need = enough(w);
        } else if (!inData && !idat && chunks > limits.maxPngChunksBeforeData) {
            w.error = "PNG has too many chunks before its image data";
            return w;
        }
        // A chunk before the image data that claims more than the file holds: libpng would
        // allocate its declared length before finding the data missing.
        if (!inData && !idat && length > size - std::min(size, pos + 12)) {
            w.error = "Picture too large for its data";
            return w;
        }
        if (idat) {
            inData = true;
            w.imageDataBytes += std::min<uint64_t>(length, size - std::min(size, pos + 8));
            if (w.imageDataBytes >= need) break;
        } else if (inData || std::memcmp(type, "IEND", 4) == 0) {
            break;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            w.transparency = true;
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            uint8_t phys[9];
            if (source.readAt(pos + 8, phys, 9) == 9 && phys[8] == 1) {
                w.dpiX = dpiFromMetres(be32(phys));
                w.dpiY = dpiFromMetres(be32(phys + 4));
            }
        }
        pos += 12 + uint64_t(length);
    }
    return w;
}

// libpng reads through this: the source in 64 KiB pieces; errors end the read by png_error.
struct PngInput {
    FileSource* source;
    uint8_t buffer[65536];
    size_t at = 0, have = 0;
    bool readError = false;
    char message[200] = {};
};

void onRead(png_structp png, png_bytep out, size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    while (count > 0) {
        if (in->at == in->have) {
            in->at = in->have = 0;
            try {
                in->have = in->source->read(in->buffer, sizeof in->buffer);
            } catch (const std::exception& e) {
                in->readError = true;
                std::snprintf(in->message, sizeof in->message, "%s", e.what());
            }
            if (in->readError) png_error(png, in->message);
            if (in->have == 0) png_error(png, "PNG data incomplete");
        }
        const size_t n = std::min(count, in->have - in->at);
        std::memcpy(out, in->buffer + in->at, n);
        in->at += n;
        out += n;
        count -= n;
    }
}

struct PngErrors {
    char message[200] = {};
};

void onError(png_structp png, png_const_charp text) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Runs `body` with libpng's jump target set; false when libpng gave up. `body` must hold no
// object with a destructor across a libpng call, since a longjmp skips it.
template <class Body>
bool pngGuarded(png_structp png, Body&& body) {
    if (setjmp(png_jmpbuf(png))) return false;
    body();
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors;
    PngReader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// Chunks a photo never needs, skipped unread instead of kept: text of any size, palette
// suggestions, the ICC profile and EXIF (the rows are read as sRGB), time and histogram.
constexpr png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0iCCP\0eXIf\0tIME\0hIST\0sBIT";
constexpr int kIgnoredChunkCount = 9;

// libpng's own buffers beside the picture: zlib's window and tables, its chunk buffer, rows.
uint64_t pngWorkingBytes(uint32_t width, const DecodeLimits& limits) {
    return pictureBytes(width, 4, 8) + limits.maxPngChunkBytes + (uint64_t(1) << 20);
}

}  // namespace

LoadResult decodePng(FileSource& source, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    const DecodeLimits& limits = options.limits;
    // The rows hold at least one bit a pixel and a filter byte, deflated at most deflateRatio
    // times: image data too short for that cannot make the picture it declares.
    const auto leastRows = [](const ChunkWalk& w) {
        return pictureBytes(w.height, (uint64_t(w.width) + 7) / 8 + 1, 1);
    };
    const ChunkWalk walk =
        walkChunks(source, source.position(), limits, [&](const ChunkWalk& w) -> uint64_t {
            if (pictureBytes(w.width, w.height, 1) <= uint64_t(limits.untrustedPixels)) return 0;
            return leastRows(w) / uint64_t(limits.deflateRatio);
        });
    if (!walk.error.empty()) {
        result.message = walk.error;
        return result;
    }
    if (!pictureSizeAllowed(walk.width, walk.height)) {
        result.message = "Picture too large";
        return result;
    }
    if (pictureBytes(walk.width, walk.height, 1) > uint64_t(limits.untrustedPixels) &&
        leastRows(walk) / uint64_t(limits.deflateRatio) > walk.imageDataBytes) {
        result.message = "Picture too large for its data";
        return result;
    }
    const bool alpha = (walk.colourType & PNG_COLOR_MASK_ALPHA) != 0 || walk.transparency;
    const int channels = alpha ? 4 : 3;
    const uint64_t pixelBytes = pictureBytes(walk.width, walk.height, channels);
    MemoryBudget::Reservation held;
    if (!admitDecode(options, pixelBytes + pngWorkingBytes(walk.width, limits), held, result))
        return result;

    PngReader r;
    if (!r.info) {
        result.message = "Out of memory";
        return result;
    }
    auto input = std::make_unique<PngInput>();
    input->source = &source;
    Bitmap picture;
    picture.width = int(walk.width);
    picture.height = int(walk.height);
    picture.channels = channels;
    picture.pixels.resize(size_t(pixelBytes));
    bool cancelled = false;
    bool ok = pngGuarded(r.png, [&] {
        png_set_read_fn(r.png, input.get(), onRead);
        png_set_chunk_malloc_max(r.png, limits.maxPngChunkBytes);
        png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                    kIgnoredChunkCount);
        png_read_info(r.png, r.info);
        const int colourType = png_get_color_type(r.png, r.info);
        const int depth = png_get_bit_depth(r.png, r.info);
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
        if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
        // 16-bit samples are sRGB values like 8-bit ones: scaled, not taken as linear light.
        if (depth == 16) png_set_scale_16(r.png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
        // Out in sRGB: a file's own gamma is converted; without one it is sRGB already.
        double fileGamma = 0;
        if (!png_get_gAMA(r.png, r.info, &fileGamma) || fileGamma <= 0) fileGamma = 1 / 2.2;
        png_set_gamma(r.png, PNG_DEFAULT_sRGB, fileGamma);
        const int passes = png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
        if (png_get_image_width(r.png, r.info) != walk.width ||
            png_get_image_height(r.png, r.info) != walk.height ||
            png_get_rowbytes(r.png, r.info) != size_t(walk.width) * size_t(channels))
            png_error(r.png, "PNG header damaged");
        for (int pass = 0; pass < passes && !cancelled; ++pass)
            for (uint32_t y = 0; y < walk.height && !cancelled; y += 16) {
                if (options.cancelled && options.cancelled()) {
                    cancelled = true;
                    break;
                }
                png_bytep rows[16];
                const uint32_t n = std::min<uint32_t>(16, walk.height - y);
                for (uint32_t i = 0; i < n; ++i) rows[i] = picture.row(int(y + i));
                png_read_rows(r.png, rows, nullptr, n);
            }
    });
    if (input->readError) {
        result.message = input->message;
        return result;
    }
    if (cancelled || !ok) {
        result.message = cancelled ? "Cancelled" : r.errors.message;
        return result;
    }
    picture.dpiX = walk.dpiX > 0 && walk.dpiY > 0 ? walk.dpiX : kDefaultDpi;
    picture.dpiY = walk.dpiX > 0 && walk.dpiY > 0 ? walk.dpiY : kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "PNG";
    return result;
}

}  // namespace imaging::detail
