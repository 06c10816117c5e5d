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

// Skips by moving the stream: a long segment costs one seek, not a read of its bytes.
void sourceSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (count <= 0) return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const uint64_t beyond = uint64_t(count) - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    src->stream->seek(src->stream->position() + beyond);
}

// The stream offset of the next byte libjpeg will take.
uint64_t sourceOffset(const StreamSource& src) {
    return src.stream->position() - src.pub.bytes_in_buffer;
}

// Bytes held by the caller, read in place of a file.
class MemorySpan final : public common::ByteSource {
public:
    MemorySpan(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    uint64_t position() const override { return position_; }
    void seek(uint64_t position) override { position_ = position; }
    size_t read(void* buffer, size_t count) override {
        if (position_ >= size_) return 0;
        const size_t n = size_t(std::min<uint64_t>(count, size_ - position_));
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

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

bool isCancelled(const std::function<bool()>* cancelled) {
    return cancelled && *cancelled && (*cancelled)();
}

// Leaves libjpeg with `message`; only from inside guarded().
[[noreturn]] void giveUp(ErrorManager& err, const char* message) {
    std::snprintf(err.message, sizeof err.message, "%s", message);
    std::longjmp(err.jump, 1);
}

void onProgress(j_common_ptr cinfo) {
    auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    if (!cinfo->is_decompressor) return;
    if (isCancelled(limit->cancelled)) giveUp(*limit->err, "Cancelled");
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > limit->maxScans) {
        char text[64];
        std::snprintf(text, sizeof text, "JPEG has more than %d scans", limit->maxScans);
        giveUp(*limit->err, text);
    }
}

// The largest marker segment: its length field counts itself.
constexpr size_t kMaxSegmentData = 65533;

struct DecodeState {
    Decompressor d;
    ScanLimit scans{};
    const DecodeOptions& options;
    std::unique_ptr<StreamSource> source;
    int markerSegments = 0;     // APPn and COM segments seen
    std::vector<uint8_t> exif;  // the first EXIF block, the only segment kept
    bool haveExif = false;
    MemoryBudget::Reservation held;
    Bitmap picture;
    ExifInfo exifInfo;
    bool cmyk = false;
    bool adobeInverted = false;
    std::vector<uint8_t> cmykRow;

    DecodeState(common::ByteSource& stream, const DecodeOptions& o)
        : options(o), source(std::make_unique<StreamSource>()) {
        scans.pub.progress_monitor = onProgress;
        scans.err = &d.err;
        scans.maxScans = options.limits.maxJpegScans;
        scans.cancelled = &options.cancelled;
        d.cinfo.progress = &scans.pub;
        d.cinfo.client_data = this;
        // Room for the one kept segment now, so that nothing allocates while libjpeg reads.
        exif.reserve(kMaxSegmentData);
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
        d.cinfo.src = &source->pub;
    }
    ~DecodeState() { d.cinfo.src = nullptr; }  // ours, not libjpeg's to free
    DecodeState(const DecodeState&) = delete;
    DecodeState& operator=(const DecodeState&) = delete;
};

// One byte through the source, which never suspends (it inserts EOI at the end).
unsigned nextByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

void readBytes(j_decompress_ptr cinfo, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(nextByte(cinfo));
}

// Every APPn and COM segment comes here instead of libjpeg's own readers: the segments are
// counted and skipped, and only what is used is read: the JFIF density, the Adobe transform and
// the first EXIF block. libjpeg would keep every saved segment before any check.
boolean onMarkerSegment(j_decompress_ptr cinfo) {
    auto& s = *static_cast<DecodeState*>(cinfo->client_data);
    if (isCancelled(&s.options.cancelled)) giveUp(s.d.err, "Cancelled");
    if (++s.markerSegments > s.options.limits.maxJpegMarkerSegments) {
        char text[80];
        std::snprintf(text, sizeof text, "JPEG has more than %d metadata segments",
                      s.options.limits.maxJpegMarkerSegments);
        giveUp(s.d.err, text);
    }
    const unsigned high = nextByte(cinfo);
    const long length = long(high << 8 | nextByte(cinfo)) - 2;
    if (length < 0) ERREXIT(cinfo, JERR_BAD_LENGTH);
    uint8_t head[14];
    const size_t n = std::min<size_t>(size_t(length), sizeof head);
    readBytes(cinfo, head, n);
    long left = length - long(n);
    const int marker = cinfo->unread_marker;
    if (marker == JPEG_APP0 && n == 14 && std::memcmp(head, "JFIF\0", 5) == 0) {
        cinfo->saw_JFIF_marker = TRUE;
        cinfo->JFIF_major_version = head[5];
        cinfo->JFIF_minor_version = head[6];
        cinfo->density_unit = head[7];
        cinfo->X_density = UINT16(head[8] << 8 | head[9]);
        cinfo->Y_density = UINT16(head[10] << 8 | head[11]);
    } else if (marker == JPEG_APP0 + 14 && n >= 12 && std::memcmp(head, "Adobe", 5) == 0) {
        cinfo->saw_Adobe_marker = TRUE;
        cinfo->Adobe_transform = head[11];
    } else if (marker == JPEG_APP0 + 1 && !s.haveExif && n >= 6 &&
               std::memcmp(head, "Exif\0\0", 6) == 0) {
        s.haveExif = true;
        s.exif.resize(size_t(length));  // within the reserved capacity
        std::memcpy(s.exif.data(), head, n);
        readBytes(cinfo, s.exif.data() + n, size_t(left));
        left = 0;
    }
    if (left > 0) (*cinfo->src->skip_input_data)(cinfo, left);
    return TRUE;
}

// What the header claims, checked against what the data can hold: Huffman coding spends at least
// one bit on every block, so a few bytes cannot make a huge picture. Arithmetic coding, which no
// camera writes, can spend less; it is allowed 64 times as much.
uint64_t jpegPixelsPerByte(const jpeg_decompress_struct& ci, const DecodeLimits& limits) {
    return uint64_t(limits.jpegPixelsPerByte) * (ci.arith_code ? 64 : 1);
}

// Counts entropy-coded bytes from `from` on: the data of the scans, without marker segments,
// restart markers or fill bytes, up to EOI or the end of the stream. Stops once `enough` are
// counted, so a real photo is read no further than its first few hundred kilobytes.
uint64_t entropyCodedBytes(common::ByteSource& stream, uint64_t from, uint64_t enough,
                           const std::function<bool()>* cancelled) {
    enum class State { Data, Marker, Length1, Length2, Skip } state = State::Data;
    std::vector<uint8_t> buffer(size_t(1) << 16);
    uint64_t counted = 0, skip = 0, pos = from;
    unsigned lengthHigh = 0;
    while (counted < enough) {
        if (state == State::Skip) {
            pos += skip;
            state = State::Data;
        }
        if (isCancelled(cancelled)) return counted;
        stream.seek(pos);
        const size_t n = stream.read(buffer.data(), buffer.size());
        if (n == 0) return counted;
        size_t i = 0;
        for (; i < n && state != State::Skip; ++i) {
            const uint8_t b = buffer[i];
            switch (state) {
                case State::Data:
                    if (b == 0xFF)
                        state = State::Marker;
                    else
                        ++counted;
                    break;
                case State::Marker:
                    if (b == 0x00) {
                        ++counted;  // a stuffed FF
                        state = State::Data;
                    } else if (b == JPEG_EOI) {
                        return counted;
                    } else if (b == 0x01 || (b >= 0xD0 && b <= 0xD7)) {
                        state = State::Data;  // TEM and restart markers stand alone
                    } else if (b != 0xFF) {
                        state = State::Length1;
                    }
                    break;
                case State::Length1:
                    lengthHigh = b;
                    state = State::Length2;
                    break;
                case State::Length2:
                    skip = uint64_t(lengthHigh << 8 | b);
                    skip = skip >= 2 ? skip - 2 : 0;
                    // A segment within the buffer is passed over here: a file of tiny
                    // segments must not cost a read each.
                    if (skip <= n - i - 1) {
                        i += size_t(skip);
                        state = State::Data;
                    } else {
                        state = State::Skip;
                    }
                    break;
                case State::Skip:
                    break;
            }
        }
        pos += i;
    }
    return counted;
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

// libjpeg's own tables and row buffers, our 64 KiB source buffer and the one kept segment.
constexpr uint64_t kJpegWorkingBytes = uint64_t(16) << 20;

// Whether the stream holds SOI at its present position; the position is kept.
bool startsWithSoi(common::ByteSource& stream, std::string& message) {
    uint8_t soi[2] = {};
    try {
        const uint64_t at = stream.position();
        const size_t n = stream.read(soi, 2);
        stream.seek(at);
        if (n == 2 && soi[0] == 0xFF && soi[1] == 0xD8) return true;
        message = "Not a JPEG stream";
    } catch (const std::exception& e) {
        message = e.what();
    }
    return false;
}

// Reads the header and the EXIF block from the stream's present position, which must hold SOI.
// False with `message` set when it is not a JPEG or libjpeg gives up.
bool readHeader(DecodeState& s, std::string& message) {
    if (!startsWithSoi(*s.source->stream, message)) return false;
    const bool ok = guarded(s.d.err, [&] {
        for (int m = 0; m < 16; ++m)
            jpeg_set_marker_processor(&s.d.cinfo, JPEG_APP0 + m, onMarkerSegment);
        jpeg_set_marker_processor(&s.d.cinfo, JPEG_COM, onMarkerSegment);
        jpeg_read_header(&s.d.cinfo, TRUE);
    });
    if (s.source->readError) {
        message = s.source->readMessage;
        return false;
    }
    if (!ok) {
        message = s.d.err.message;
        return false;
    }
    if (s.haveExif && s.exif.size() > 6)
        s.exifInfo = parseExifTiff(s.exif.data() + 6, s.exif.size() - 6);
    return true;
}

int dpiFrom(double value) { return value >= 1 ? int(std::lround(std::min(value, 1e6))) : 0; }

// What a decode of the header read will do and hold.
struct Plan {
    int orientation = 1;
    bool swap = false;
    int fullW = 0, fullH = 0;
    Size fit{0, 0};
    uint64_t libraryBytes = 0;
    uint64_t cost = 0;
};

// Checks the header's claims and chooses the scale; the output dimensions are set in cinfo.
// False with `message` set when the decode is refused.
bool planDecode(DecodeState& s, Plan& plan, std::string& message) {
    jpeg_decompress_struct& ci = s.d.cinfo;
    const DecodeOptions& options = s.options;
    plan.orientation = options.adjustOrientation ? s.exifInfo.orientation : 1;
    plan.swap = plan.orientation >= 5;
    if (!pictureSizeAllowed(ci.image_width, ci.image_height)) {
        message = "Picture too large";
        return false;
    }
    const uint64_t pixels = pictureBytes(ci.image_width, ci.image_height, 1);
    const uint64_t perByte = jpegPixelsPerByte(ci, options.limits);
    if (!dataCanHold(pixels, 0, perByte, options.limits)) {
        // Only entropy-coded data backs the size: padding after EOI or inside metadata does not.
        const uint64_t needed = pixels / perByte;
        const uint64_t resume = s.source->stream->position();
        uint64_t counted = 0;
        try {
            counted = entropyCodedBytes(*s.source->stream, sourceOffset(*s.source), needed,
                                        &options.cancelled);
            s.source->stream->seek(resume);
        } catch (const std::exception& e) {
            message = e.what();
            return false;
        }
        if (isCancelled(&options.cancelled)) {
            message = "Cancelled";
            return false;
        }
        if (!dataCanHold(pixels, counted, perByte, options.limits)) {
            message = "Picture too large for its data";
            return false;
        }
    }
    plan.fullW = int(ci.image_width);
    plan.fullH = int(ci.image_height);

    // Scale: the smallest N/8 that covers both minScale and the fitted thumbnail.
    int num = scaleNumerator(std::clamp(options.minScale, 0.0, 1.0));
    if (options.boxWidth > 0 && options.boxHeight > 0) {
        num = 1;  // the box alone decides
        // The box is in the turned picture's terms; turn it back to the stored picture's.
        plan.fit = plan.swap
                       ? fitInBox(plan.fullW, plan.fullH, options.boxHeight, options.boxWidth)
                       : fitInBox(plan.fullW, plan.fullH, options.boxWidth, options.boxHeight);
        num = std::max(num, scaleNumerator(std::max(double(plan.fit.width) / plan.fullW,
                                                    double(plan.fit.height) / plan.fullH)));
    }
    s.cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
    s.adobeInverted = ci.saw_Adobe_marker;
    const Size fit = plan.fit;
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
        message = s.d.err.message;
        return false;
    }
    // The cost: the decoded picture, a turned copy of it, the thumbnail, the coefficients.
    const uint64_t decoded = pictureBytes(ci.output_width, ci.output_height, 3);
    const uint64_t fitted = pictureBytes(fit.width, fit.height, 3);
    plan.libraryBytes = coefficientBytes(ci) + kJpegWorkingBytes;
    plan.cost = decoded + (plan.orientation > 1 ? std::max(decoded, fitted) : 0) + fitted +
                plan.libraryBytes;
    return true;
}

// Everything after the header: the pixels, the resolution.
LoadResult decodeBody(DecodeState& s, Bitmap& bitmap) {
    LoadResult result;
    const DecodeOptions& options = s.options;
    jpeg_decompress_struct& ci = s.d.cinfo;
    Plan plan;
    if (!planDecode(s, plan, result.message)) return result;
    if (!admitDecode(options, plan.cost, s.held, result)) return result;
    s.d.cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(plan.libraryBytes, LONG_MAX));
    s.picture.width = int(ci.output_width);
    s.picture.height = int(ci.output_height);
    s.picture.channels = 3;
    s.picture.pixels.resize(size_t(pictureBytes(ci.output_width, ci.output_height, 3)));
    if (s.cmyk) s.cmykRow.resize(size_t(ci.output_width) * 4);

    bool cancelled = false;
    const bool ok = guarded(s.d.err, [&] {
        const auto stop = [&] { return isCancelled(&options.cancelled); };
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
    if (s.source->readError) {
        result.message = s.source->readMessage;
        return result;
    }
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
        dpiX = dpiFrom(s.exifInfo.xResolution);
        dpiY = dpiFrom(s.exifInfo.yResolution);
    }
    if (dpiX <= 0 || dpiY <= 0) dpiX = dpiY = kDefaultDpi;
    s.picture.dpiX = dpiX;
    s.picture.dpiY = dpiY;

    const Size fit = plan.fit;
    if (fit.width > 0 && (s.picture.width != fit.width || s.picture.height != fit.height))
        s.picture = resample(s.picture, fit.width, fit.height, Filter::Bicubic);
    applyOrientation(s.picture, plan.orientation);

    bitmap = std::move(s.picture);
    result.ok = true;
    result.format = "JPEG";
    result.fullWidth = plan.swap ? plan.fullH : plan.fullW;
    result.fullHeight = plan.swap ? plan.fullW : plan.fullH;
    result.orientation = s.exifInfo.orientation;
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
    if (options.budget) {
        std::optional<MemoryBudget::Reservation> granted =
            options.budget->reserve(bytes, options.cancelled);
        if (!granted) {
            result.ok = false;
            result.message = "Cancelled";
            return false;
        }
        held = std::move(*granted);
    }
    return true;
}

void setFailedPicture(Bitmap& bitmap) {
    bitmap = Bitmap(1, 1, 3);
    bitmap.dpiX = bitmap.dpiY = kDefaultDpi;
}

LoadResult decodeJpeg(common::ByteSource& source, Bitmap& bitmap, const DecodeOptions& options) {
    LoadResult result;
    if (isCancelled(&options.cancelled)) {
        result.message = "Cancelled";
    } else {
        DecodeState s(source, options);
        if (readHeader(s, result.message)) result = decodeBody(s, bitmap);
    }
    if (!result.ok) setFailedPicture(bitmap);
    return result;
}

LoadResult decodeJpeg(const uint8_t* data, size_t size, Bitmap& bitmap,
                      const DecodeOptions& options) {
    MemorySpan span(data, data ? size : 0);
    return decodeJpeg(span, bitmap, options);
}

std::optional<uint64_t> jpegDecodeCost(common::ByteSource& source, const DecodeOptions& options,
                                       LoadResult* header) {
    DecodeState s(source, options);
    std::string message;
    Plan plan;
    if (!readHeader(s, message) || !planDecode(s, plan, message) ||
        plan.cost > options.limits.decodeBytes)
        return std::nullopt;
    if (header) {
        header->fullWidth = plan.swap ? plan.fullH : plan.fullW;
        header->fullHeight = plan.swap ? plan.fullW : plan.fullH;
        header->orientation = s.exifInfo.orientation;
        header->format = "JPEG";
    }
    return plan.cost;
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
    try {
        const int64_t offset = findJpegStart(stream);
        if (offset < 0) {
            result.message = "No JPEG start marker found";
            setFailedPicture(bitmap);
            return result;
        }
        stream.seek(stream.position() + uint64_t(offset));
    } catch (const std::exception& e) {
        result.message = e.what();
        setFailedPicture(bitmap);
        return result;
    }
    return decodeJpeg(stream, bitmap, options);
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
