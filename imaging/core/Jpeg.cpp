#include "imaging/core/Jpeg.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "imaging/core/Exif.h"
#include "imaging/core/Resample.h"

namespace imaging {

namespace {

// ---- Error handling: libjpeg reports errors by longjmp; it never leaves guarded() ----

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onOutputMessage(j_common_ptr) {}  // warnings are counted (num_warnings), never printed

void initErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onOutputMessage;
    err.message[0] = 0;
}

// Runs `body` with the libjpeg error jump target set. Returns false when libjpeg gave up. `body`
// must hold no object with a destructor across a libjpeg call, since a longjmp skips it.
template <class Body>
bool guarded(ErrorManager& err, Body&& body) {
    if (setjmp(err.jump)) return false;
    body();
    return true;
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    Decompressor() {
        initErrors(err);
        cinfo.err = &err.pub;
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// ---- A libjpeg source over a common::ByteSource ----

struct StreamSource {
    jpeg_source_mgr pub;
    common::ByteSource* stream;
    bool readError;
    char readMessage[200];
    JOCTET buffer[65536];
};

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    size_t n = 0;
    try {
        n = src->stream->read(src->buffer, sizeof src->buffer);
    } catch (const std::exception& e) {
        src->readError = true;
        std::snprintf(src->readMessage, sizeof src->readMessage, "%s", e.what());
        n = 0;
    } catch (...) {
        src->readError = true;
        std::snprintf(src->readMessage, sizeof src->readMessage, "Stream read error");
        n = 0;
    }
    if (src->readError) {
        cinfo->err->msg_code = JERR_FILE_READ;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    if (n == 0) {
        // Premature end: hand libjpeg an EOI so it finishes with what it has (a warning).
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    while (count > 0) {
        if (count <= long(src->pub.bytes_in_buffer)) {
            src->pub.next_input_byte += count;
            src->pub.bytes_in_buffer -= size_t(count);
            return;
        }
        count -= long(src->pub.bytes_in_buffer);
        src->pub.bytes_in_buffer = 0;
        sourceFill(cinfo);
    }
}

// A libjpeg source reading `stream` from its present position.
std::unique_ptr<StreamSource> streamSource(common::ByteSource& stream) {
    auto source = std::make_unique<StreamSource>();
    source->pub.init_source = sourceInit;
    source->pub.fill_input_buffer = sourceFill;
    source->pub.skip_input_data = sourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = sourceTerm;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->stream = &stream;
    source->readError = false;
    source->readMessage[0] = 0;
    return source;
}

// ---- A libjpeg destination over a common::ByteSink ----

struct StreamDestination {
    jpeg_destination_mgr pub;
    common::ByteSink* stream;
    bool writeError;
    std::exception_ptr error;
    JOCTET buffer[65536];
};

void destinationInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
}

// Hands `count` bytes to the stream; a failure is kept and turned into a libjpeg error.
void destinationWrite(j_compress_ptr cinfo, size_t count) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    try {
        dest->stream->write(dest->buffer, count);
    } catch (...) {
        dest->writeError = true;
        dest->error = std::current_exception();
    }
    if (dest->writeError) {
        cinfo->err->msg_code = JERR_FILE_WRITE;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

boolean destinationEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    destinationWrite(cinfo, sizeof dest->buffer);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void destinationTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    destinationWrite(cinfo, sizeof dest->buffer - dest->pub.free_in_buffer);
}

// ---- Decoding ----

int scaleNumerator(double scale) {
    const int n = int(std::ceil(scale * 8 - 1e-9));
    return std::clamp(n, 1, 8);
}

void cmykToRgb(const uint8_t* in, uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Inverted (Adobe) CMYK: each value is already 255 - ink.
        out[0] = uint8_t((c * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((y * k + 127) / 255);
    }
}

// Refuses a JPEG with more scans than any encoder writes: libjpeg reports every scan it starts
// and every row it consumes, so a file repeating its scans is stopped at the limit.
// The same report lets a cancelled load stop while a progressive file is read in.
struct ScanLimit {
    jpeg_progress_mgr pub;
    ErrorManager* err;
    int maxScans;
    const std::function<bool()>* cancelled;
};

void onProgress(j_common_ptr cinfo) {
    auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    if (!cinfo->is_decompressor) return;
    if (limit->cancelled && *limit->cancelled && (*limit->cancelled)()) {
        std::snprintf(limit->err->message, sizeof limit->err->message, "Cancelled");
        std::longjmp(limit->err->jump, 1);
    }
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > limit->maxScans) {
        std::snprintf(limit->err->message, sizeof limit->err->message,
                      "JPEG has more than %d scans", limit->maxScans);
        std::longjmp(limit->err->jump, 1);
    }
}

struct DecodeState {
    Decompressor d;
    ScanLimit scans{};
    uint64_t dataBytes = 0;  // the bytes from the JPEG's start to the end of its file
    MemoryBudget::Reservation held;
    Bitmap picture;
    ExifInfo exif;
    bool cmyk = false;
    bool adobeInverted = false;
    std::vector<uint8_t> cmykRow;
    int scaleNum = 8;

    DecodeState(uint64_t bytes, const DecodeOptions& options) : dataBytes(bytes) {
        scans.pub.progress_monitor = onProgress;
        scans.err = &d.err;
        scans.maxScans = options.limits.maxJpegScans;
        scans.cancelled = &options.cancelled;
        d.cinfo.progress = &scans.pub;
    }
};

// What the header claims, checked against what the data can hold: Huffman coding spends at least
// one bit on every block, so a few bytes cannot make a huge picture. Arithmetic coding, which no
// camera writes, can spend less; it is allowed 64 times as much.
bool jpegDataCanHold(const jpeg_decompress_struct& ci, uint64_t dataBytes,
                     const DecodeLimits& limits) {
    const uint64_t perByte = uint64_t(limits.jpegPixelsPerByte) * (ci.arith_code ? 64 : 1);
    return dataCanHold(pictureBytes(ci.image_width, ci.image_height, 1), dataBytes, perByte,
                       limits);
}

// Memory libjpeg takes beyond its small per-row buffers: a file in several scans (progressive)
// keeps every coefficient of the picture, 64 shorts per block of every component.
uint64_t coefficientBytes(const jpeg_decompress_struct& ci) {
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&ci))) return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < ci.num_components; ++i) {
        const jpeg_component_info& c = ci.comp_info[i];
        bytes += pictureBytes(c.width_in_blocks + 2, c.height_in_blocks + 2, 128);
    }
    return bytes;
}

// libjpeg's own tables and row buffers.
constexpr uint64_t kJpegWorkingBytes = uint64_t(16) << 20;

// Reads the header and the EXIF block. Runs inside guarded().
void readHeader(DecodeState& s) {
    jpeg_save_markers(&s.d.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.d.cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = s.d.cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            s.exif = parseExifTiff(m->data + 6, m->data_length - 6);
            break;
        }
    }
}

int dpiFrom(double value) { return value >= 1 ? int(std::lround(std::min(value, 1e6))) : 0; }

// What a decode of the header read into `s` will produce and hold.
struct DecodePlan {
    int num = 8;     // the DCT scale N/8
    Size fit{0, 0};  // the thumbnail's size; 0 x 0 when none
    uint64_t libraryBytes = 0;
    uint64_t cost = 0;  // everything the decode holds at its peak
};

// The checks on the header, the scale and the cost: the one estimate of what a JPEG decode holds.
bool planDecode(DecodeState& s, const DecodeOptions& options, DecodePlan& plan,
                LoadResult& result) {
    jpeg_decompress_struct& ci = s.d.cinfo;
    const int orientation = options.adjustOrientation ? s.exif.orientation : 1;
    const bool swap = orientation >= 5;
    if (!pictureSizeAllowed(ci.image_width, ci.image_height)) {
        result.message = "Picture too large";
        return false;
    }
    if (!jpegDataCanHold(ci, s.dataBytes, options.limits)) {
        result.message = "Picture too large for its data";
        return false;
    }
    const int fullW = int(ci.image_width), fullH = int(ci.image_height);

    // Scale: the smallest N/8 that covers both minScale and the fitted thumbnail.
    int num = scaleNumerator(std::clamp(options.minScale, 0.0, 1.0));
    Size fit{0, 0};
    if (options.boxWidth > 0 && options.boxHeight > 0) {
        num = 1;  // the box alone decides
        // The box is in the turned picture's terms; turn it back to the stored picture's.
        fit = swap ? fitInBox(fullW, fullH, options.boxHeight, options.boxWidth)
                   : fitInBox(fullW, fullH, options.boxWidth, options.boxHeight);
        num = std::max(
            num, scaleNumerator(std::max(double(fit.width) / fullW, double(fit.height) / fullH)));
    }
    s.cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
    s.adobeInverted = ci.saw_Adobe_marker;

    const bool ok = guarded(s.d.err, [&] {
        ci.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
        for (;; ++num) {
            ci.scale_num = unsigned(num);
            ci.scale_denom = 8;
            jpeg_calc_output_dimensions(&ci);
            if (num >= 8 ||
                (int(ci.output_width) >= fit.width && int(ci.output_height) >= fit.height))
                break;
        }
    });
    if (!ok) {
        result.message = s.d.err.message;
        return false;
    }
    // The cost: the decoded picture, a turned copy of it, the thumbnail, the coefficients.
    const uint64_t decoded = pictureBytes(ci.output_width, ci.output_height, 3);
    const uint64_t fitted = pictureBytes(fit.width, fit.height, 3);
    plan.num = num;
    plan.fit = fit;
    plan.libraryBytes = coefficientBytes(ci) + kJpegWorkingBytes;
    plan.cost =
        decoded + (orientation > 1 ? std::max(decoded, fitted) : 0) + fitted + plan.libraryBytes;
    return true;
}

// Everything after the header: the scale, the pixels, the resolution.
LoadResult decodeBody(DecodeState& s, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    jpeg_decompress_struct& ci = s.d.cinfo;
    const int orientation = options.adjustOrientation ? s.exif.orientation : 1;
    const bool swap = orientation >= 5;
    DecodePlan plan;
    if (!planDecode(s, options, plan, result)) return result;
    const int fullW = int(ci.image_width), fullH = int(ci.image_height);
    const Size fit = plan.fit;
    const uint64_t decoded = pictureBytes(ci.output_width, ci.output_height, 3);
    if (!admitDecode(options, plan.cost, s.held, result)) return result;
    s.d.cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(plan.libraryBytes, LONG_MAX));
    s.scaleNum = plan.num;
    s.picture.width = int(ci.output_width);
    s.picture.height = int(ci.output_height);
    s.picture.channels = 3;
    s.picture.pixels.resize(size_t(decoded));
    if (s.cmyk) s.cmykRow.resize(size_t(ci.output_width) * 4);

    bool cancelled = false;
    const bool ok = guarded(s.d.err, [&] {
        const auto stop = [&] { return options.cancelled && options.cancelled(); };
        if ((cancelled = stop())) return;
        jpeg_start_decompress(&ci);
        while (ci.output_scanline < ci.output_height) {
            if ((cancelled = stop())) break;
            const int y = int(ci.output_scanline);
            if (s.cmyk) {
                JSAMPROW row = s.cmykRow.data();
                jpeg_read_scanlines(&ci, &row, 1);
                cmykToRgb(s.cmykRow.data(), s.picture.row(y), s.picture.width, s.adobeInverted);
            } else {
                JSAMPROW rows[8];
                const int n = std::min(8, int(ci.output_height) - y);
                for (int i = 0; i < n; ++i) rows[i] = s.picture.row(y + i);
                jpeg_read_scanlines(&ci, rows, JDIMENSION(n));
            }
        }
        if (cancelled)
            jpeg_abort_decompress(&ci);
        else
            jpeg_finish_decompress(&ci);
    });
    if (!ok || cancelled) {
        result.message = cancelled ? "Cancelled" : s.d.err.message;
        return result;
    }
    if (s.d.err.pub.num_warnings > 0) result.message = "JPEG data damaged or incomplete";

    // Resolution: JFIF density in dots per inch or per cm, else EXIF, else the default.
    int dpiX = 0, dpiY = 0;
    if (ci.saw_JFIF_marker && ci.density_unit == 1) {
        dpiX = ci.X_density;
        dpiY = ci.Y_density;
    } else if (ci.saw_JFIF_marker && ci.density_unit == 2) {
        dpiX = dpiFrom(ci.X_density * 2.54);
        dpiY = dpiFrom(ci.Y_density * 2.54);
    }
    if (dpiX <= 0 || dpiY <= 0) {
        dpiX = dpiFrom(s.exif.xResolution);
        dpiY = dpiFrom(s.exif.yResolution);
    }
    if (dpiX <= 0 || dpiY <= 0) dpiX = dpiY = kDefaultDpi;
    s.picture.dpiX = dpiX;
    s.picture.dpiY = dpiY;

    if (fit.width > 0 && (s.picture.width != fit.width || s.picture.height != fit.height))
        s.picture = resample(s.picture, fit.width, fit.height, Filter::Bicubic);
    applyOrientation(s.picture, orientation);

    bitmap = std::move(s.picture);
    result.ok = true;
    result.format = "JPEG";
    result.fullWidth = swap ? fullH : fullW;
    result.fullHeight = swap ? fullW : fullH;
    result.orientation = s.exif.orientation;
    return result;
}

}  // namespace

bool admitDecode(const DecodeOptions& options, uint64_t bytes, MemoryBudget::Reservation& held,
                 LoadResult& result) {
    if (bytes > options.limits.decodeBytes) {
        result.ok = false;
        result.message = "Picture too large";
        return false;
    }
    if (options.budget) held = options.budget->reserve(bytes);
    return true;
}

void setFailedPicture(Bitmap& bitmap) {
    bitmap = Bitmap(1, 1, 3);
    bitmap.dpiX = bitmap.dpiY = kDefaultDpi;
}

LoadResult decodeJpeg(const uint8_t* data, size_t size, Bitmap& bitmap,
                      const DecodeOptions& options) {
    LoadResult result;
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
        result.message = "Not a JPEG stream";
        setFailedPicture(bitmap);
        return result;
    }
    DecodeState s(size, options);
    const bool ok = guarded(s.d.err, [&] {
        jpeg_mem_src(&s.d.cinfo, data, static_cast<unsigned long>(size));
        readHeader(s);
    });
    if (ok)
        result = decodeBody(s, bitmap, options);
    else
        result.message = s.d.err.message;
    if (!result.ok) setFailedPicture(bitmap);
    return result;
}

int64_t findJpegStart(common::ByteSource& stream, int searchLength) {
    const uint64_t start = stream.position();
    std::vector<uint8_t> window(size_t(searchLength) + 2);
    size_t have = 0;
    while (have < window.size()) {
        const size_t n = stream.read(window.data() + have, window.size() - have);
        if (n == 0) break;
        have += n;
    }
    stream.seek(start);
    for (size_t i = 0; i + 2 < have && i < size_t(searchLength); ++i)
        if (window[i] == 0xFF && window[i + 1] == 0xD8 && window[i + 2] == 0xFF) return int64_t(i);
    return -1;
}

std::optional<uint64_t> jpegDecodeCost(common::ByteSource& stream, const DecodeOptions& options,
                                       LoadResult* header) {
    try {
        const uint64_t start = stream.position(), size = stream.size();
        DecodeState s(size > start ? size - start : 0, options);
        const std::unique_ptr<StreamSource> source = streamSource(stream);
        s.d.cinfo.src = &source->pub;
        LoadResult result;
        DecodePlan plan;
        const bool ok = guarded(s.d.err, [&] { readHeader(s); }) && !source->readError &&
                        planDecode(s, options, plan, result);
        s.d.cinfo.src = nullptr;  // ours, not libjpeg's to free
        if (!ok) return std::nullopt;
        if (header) {
            const bool swap = options.adjustOrientation && s.exif.orientation >= 5;
            header->fullWidth = int(swap ? s.d.cinfo.image_height : s.d.cinfo.image_width);
            header->fullHeight = int(swap ? s.d.cinfo.image_width : s.d.cinfo.image_height);
            header->orientation = s.exif.orientation;
            header->format = "JPEG";
        }
        return plan.cost;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

uint64_t jpegEncodeCost(int width, int height) {
    // Optimised Huffman tables take two passes over the whole picture: the encoder keeps every
    // coefficient, 64 shorts per 8 x 8 block; at 4:2:0 that is 1.5 blocks per 64 pixels.
    const uint64_t blocks =
        pictureBytes((int64_t(width) + 15) / 16 * 2, (int64_t(height) + 15) / 16 * 2, 1);
    return blocks * 3 / 2 * 128;
}

LoadResult loadJpegFromStream(common::ByteSource& stream, Bitmap& bitmap,
                              const DecodeOptions& options) {
    LoadResult result;
    uint64_t start = 0, size = 0;
    try {
        const int64_t offset = findJpegStart(stream);
        if (offset < 0) {
            result.message = "No JPEG start marker found";
            setFailedPicture(bitmap);
            return result;
        }
        stream.seek(stream.position() + uint64_t(offset));
        start = stream.position();
        size = stream.size();
    } catch (const std::exception& e) {
        result.message = e.what();
        setFailedPicture(bitmap);
        return result;
    }

    DecodeState s(size > start ? size - start : 0, options);
    const std::unique_ptr<StreamSource> source = streamSource(stream);
    s.d.cinfo.src = &source->pub;

    const bool ok = guarded(s.d.err, [&] { readHeader(s); });
    if (ok)
        result = decodeBody(s, bitmap, options);
    else
        result.message = s.d.err.message;
    if (source->readError) {
        result.ok = false;
        result.message = source->readMessage;
    }
    s.d.cinfo.src = nullptr;  // ours, not libjpeg's to free
    if (!result.ok) setFailedPicture(bitmap);
    return result;
}

void encodeJpeg(const Bitmap& bitmap, common::ByteSink& out, const JpegEncodeOptions& options) {
    if (bitmap.empty() || (bitmap.channels != 3 && bitmap.channels != 4) ||
        bitmap.pixels.size() < bitmap.stride() * size_t(bitmap.height))
        throw std::runtime_error("Cannot encode an empty picture as JPEG");

    struct Compressor {
        jpeg_compress_struct cinfo{};
        ErrorManager err;
        Compressor() {
            initErrors(err);
            cinfo.err = &err.pub;
            jpeg_create_compress(&cinfo);
        }
        ~Compressor() { jpeg_destroy_compress(&cinfo); }
    } c;
    auto dest = std::make_unique<StreamDestination>();
    dest->pub.init_destination = destinationInit;
    dest->pub.empty_output_buffer = destinationEmpty;
    dest->pub.term_destination = destinationTerm;
    dest->stream = &out;
    dest->writeError = false;
    c.cinfo.dest = &dest->pub;

    auto density = [](int dpi) {
        return UINT16(std::clamp(dpi <= 0 ? kDefaultDpi : dpi, 1, 65535));
    };
    const bool ok = guarded(c.err, [&] {
        c.cinfo.image_width = JDIMENSION(bitmap.width);
        c.cinfo.image_height = JDIMENSION(bitmap.height);
        c.cinfo.input_components = bitmap.channels;
        c.cinfo.in_color_space = bitmap.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
        jpeg_set_defaults(&c.cinfo);
        jpeg_set_quality(&c.cinfo, std::clamp(options.quality, 1, 100), TRUE);
        c.cinfo.optimize_coding = options.optimizeHuffman ? TRUE : FALSE;
        c.cinfo.write_JFIF_header = TRUE;
        c.cinfo.density_unit = 1;
        c.cinfo.X_density = density(bitmap.dpiX);
        c.cinfo.Y_density = density(bitmap.dpiY);
        jpeg_start_compress(&c.cinfo, TRUE);
        while (c.cinfo.next_scanline < c.cinfo.image_height) {
            JSAMPROW rows[16];
            const int y = int(c.cinfo.next_scanline);
            const int n = std::min(16, bitmap.height - y);
            for (int i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(bitmap.row(y + i));
            jpeg_write_scanlines(&c.cinfo, rows, JDIMENSION(n));
        }
        jpeg_finish_compress(&c.cinfo);
    });
    c.cinfo.dest = nullptr;  // ours, not libjpeg's to free
    if (dest->error) std::rethrow_exception(dest->error);
    if (!ok) throw std::runtime_error(std::string("JPEG encoding failed: ") + c.err.message);
}

}  // namespace imaging
