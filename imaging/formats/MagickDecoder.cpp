#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

using MagickCore::MagickSizeType;

constexpr MagickSizeType kMaxMagickSide = 16384;
static_assert(int64_t(kMaxMagickSide) * int64_t(kMaxMagickSide) == kMaxPixels);
// The pixel cache of this build: four samples of MAGICKCORE_QUANTUM_DEPTH bits a pixel, and one
// more (the index channel) for CMYK and palette pictures.
constexpr int kQuantumBytes = MAGICKCORE_QUANTUM_DEPTH / 8;
constexpr int kCacheBytesPerPixel = 4 * kQuantumBytes;
constexpr int kIndexBytesPerPixel = kQuantumBytes;
// Readers that decode the whole raster into a buffer of their own before the cache: BMP (and
// the BMP inside ICO/CUR) and PCX keep up to 32 bits a pixel, TIFF's generic (RGBA) method for
// JPEG-compressed pictures 32 bits a pixel.
constexpr int kRasterBytesPerPixel = 4;

void initMagickOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The callers bring their own threads (the grid loads on several at once).
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        // Readers refuse a side beyond 16384 from the header, before the pixel cache is made:
        // that bounds a picture to kMaxPixels (16384 * 16384 = 2^28).
        MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, kMaxMagickSide);
        MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, kMaxMagickSide);
        // Our budget decides what a decode may take, not the library: its pixel-cache limits
        // are raised as far as the system policy allows, and CacheGate below keeps the caches
        // of all decodes together within what those limits let the library hold.
        for (const auto type : {MagickCore::MemoryResource, MagickCore::MapResource,
                                MagickCore::DiskResource, MagickCore::AreaResource})
            MagickCore::SetMagickResourceLimit(type, MagickResourceInfinity);
    });
}

// The library's pixel caches are one process-wide resource: a cache goes to memory while the
// memory limit allows, else to disk while the disk limit allows, else the read fails ("cache
// resources exhausted"). Caches that together fit in either limit therefore always fit, so a
// decode waits here until its cache fits beside the others', or runs alone.
class CacheGate {
public:
    static CacheGate& instance() {
        static CacheGate gate;
        return gate;
    }

    // What the library can hold for all caches at once (read each time: the limits are
    // process-wide and can be lowered by others).
    static uint64_t capacity() {
        return std::max(MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource),
                        MagickCore::GetMagickResourceLimit(MagickCore::DiskResource));
    }

    // Waits until `bytes` fit or nothing else is held; false when cancelled while waiting.
    bool acquire(uint64_t bytes, const std::function<bool()>& cancelled) {
        std::unique_lock lock(mutex_);
        for (;;) {
            const uint64_t cap = capacity();
            if (held_ == 0 || (held_ <= cap && bytes <= cap - held_)) break;
            if (cancelled && cancelled()) return false;
            // Cancellation is polled; a release wakes the waiters at once.
            freed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        held_ += bytes;
        ++holders_;
        return true;
    }

    void release(uint64_t bytes) {
        {
            std::lock_guard lock(mutex_);
            held_ -= std::min(held_, bytes);
            --holders_;
        }
        freed_.notify_all();
    }

    int holders() const {
        std::lock_guard lock(mutex_);
        return holders_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t held_ = 0;
    int holders_ = 0;
};

struct GateHold {
    uint64_t bytes = 0;
    bool held = false;
    ~GateHold() {
        if (held) CacheGate::instance().release(bytes);
    }
};

struct ExceptionDeleter {
    void operator()(MagickCore::ExceptionInfo* e) const { MagickCore::DestroyExceptionInfo(e); }
};
struct InfoDeleter {
    void operator()(MagickCore::ImageInfo* i) const { MagickCore::DestroyImageInfo(i); }
};
struct ImageDeleter {
    void operator()(MagickCore::Image* i) const { MagickCore::DestroyImageList(i); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using ExceptionPtr = std::unique_ptr<MagickCore::ExceptionInfo, ExceptionDeleter>;
using ImagePtr = std::unique_ptr<MagickCore::Image, ImageDeleter>;

// The library's words without its source location (" @ error/cache.c/OpenPixelCache/4246") and
// without the names it quotes (`TIFFFetchDirectory', `PNM:'): a function or our pseudo file name.
std::string cleanMessage(const MagickCore::ExceptionInfo& e) {
    std::string text = e.reason ? e.reason : "";
    if (e.description && *e.description) text += std::string(" ") + e.description;
    const size_t at = text.find(" @ ");
    if (at != std::string::npos) text.erase(at);
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const size_t close = text.find('\'', open);
        if (close == std::string::npos) break;
        if (text.find(' ', open) < close) {
            open = close;
            continue;
        }
        text.erase(open, close + 1 - open);
    }
    const auto junk = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '(' || c == ')';
    };
    while (!text.empty() && junk(text.back())) text.pop_back();
    size_t first = 0;
    while (first < text.size() && junk(text[first])) ++first;
    text.erase(0, first);
    if (text.empty()) return "Cannot read the picture";
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A failure of the library's shared resources rather than of the file.
bool sharedResourceFailure(const MagickCore::ExceptionInfo& e) {
    if (e.severity != MagickCore::ResourceLimitError && e.severity != MagickCore::CacheError &&
        e.severity != MagickCore::ResourceLimitFatalError &&
        e.severity != MagickCore::CacheFatalError)
        return false;
    const std::string reason = e.reason ? e.reason : "";
    return reason.find("exhausted") != std::string::npos ||
           reason.find("emory allocation failed") != std::string::npos ||
           reason.find("nable to extend") != std::string::npos;
}

MagickCore::MagickBooleanType onProgress(const char*, const MagickCore::MagickOffsetType,
                                         const MagickCore::MagickSizeType, void* user) {
    const auto* options = static_cast<const DecodeOptions*>(user);
    return options->cancelled && options->cancelled() ? MagickCore::MagickFalse
                                                      : MagickCore::MagickTrue;
}

// ---- PNM: the header read here, comments skipped, never kept ----

struct PnmPlan {
    bool rewritten = false;
    std::string header;        // the header without comments
    uint64_t rasterAt = 0;     // where the samples start in the file
    uint64_t rasterBytes = 0;  // bytes of samples handed on (binary: what the header needs)
    bool ascii = false;        // P1-P3: the rest of the file, comments dropped
    int64_t width = 0, height = 0;
};

// Reads the file through a small window.
class Scanner {
public:
    Scanner(const FileSource& source, uint64_t at, const DecodeOptions& options)
        : source_(source), pos_(at), options_(options) {}
    // The next byte, or -1 at the end. Throws "Cancelled" between windows.
    int get() {
        if (at_ == end_) {
            if (options_.cancelled && options_.cancelled()) throw std::runtime_error("Cancelled");
            end_ = source_.readAt(pos_, window_, sizeof window_);
            at_ = 0;
            if (end_ == 0) return -1;
            pos_ += end_;
        }
        return window_[at_++];
    }
    uint64_t position() const { return pos_ - (end_ - at_); }
    // Skips to the end of the line; false at the end of the file.
    bool skipLine() {
        for (;;) {
            if (at_ == end_) {
                if (get() < 0) return false;
                --at_;
            }
            const void* nl = std::memchr(window_ + at_, '\n', end_ - at_);
            if (nl) {
                at_ = size_t(static_cast<const uint8_t*>(nl) - window_) + 1;
                return true;
            }
            at_ = end_;
        }
    }

private:
    const FileSource& source_;
    uint64_t pos_;
    const DecodeOptions& options_;
    uint8_t window_[1 << 16];
    size_t at_ = 0, end_ = 0;
};

// A decimal number of the header, after white space and comments. -1 when there is none.
int64_t pnmNumber(Scanner& in) {
    int c = in.get();
    for (;;) {
        if (c == '#') {
            if (!in.skipLine()) return -1;
            c = in.get();
        } else if (c >= 0 && std::isspace(c)) {
            c = in.get();
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return -1;
    int64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        if (v > (int64_t(1) << 32)) return -1;
        c = in.get();
    }
    // One white-space byte ends the number (after the last one, the samples begin).
    return c >= 0 && std::isspace(c) ? v : -1;
}

bool planPnm(const FileSource& source, const DecodeOptions& options, PnmPlan& plan,
             std::string& message) {
    uint8_t magic[3] = {};
    if (source.readAt(0, magic, 3) < 3 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7' ||
        !std::isspace(magic[2]) || (magic[1] == '7' && magic[2] != '\n'))
        return true;  // another variant (PFM, XV): the library reads it as it is
    const int kind = magic[1] - '0';
    Scanner in(source, 2, options);
    int64_t maxval = 1, depth = kind == 3 || kind == 6 ? 3 : 1;
    if (kind == 7) {
        // PAM: "KEY value" lines up to ENDHDR; comment lines are dropped.
        plan.header = "P7\n";
        std::string line;
        for (;;) {
            const int c = in.get();
            if (c < 0) {
                message = "Damaged PNM header";
                return false;
            }
            if (line.empty() && c == '#') {
                if (!in.skipLine()) break;
                continue;
            }
            if (c == '\n' && line.empty()) continue;
            if (c != '\n') {
                if (line.size() > 256) {
                    message = "Damaged PNM header";
                    return false;
                }
                line += char(c);
                continue;
            }
            char key[16] = {};
            long long value = 0;
            if (std::sscanf(line.c_str(), "%15s %lld", key, &value) == 2) {
                if (std::strcmp(key, "WIDTH") == 0) plan.width = value;
                if (std::strcmp(key, "HEIGHT") == 0) plan.height = value;
                if (std::strcmp(key, "DEPTH") == 0) depth = value;
                if (std::strcmp(key, "MAXVAL") == 0) maxval = value;
            }
            if (plan.header.size() + line.size() > 4096) {
                message = "Damaged PNM header";
                return false;
            }
            plan.header += line + "\n";
            if (line.rfind("ENDHDR", 0) == 0) break;
            line.clear();
        }
    } else {
        plan.width = pnmNumber(in);
        plan.height = pnmNumber(in);
        if (kind != 1 && kind != 4) maxval = pnmNumber(in);
        plan.header = "P" + std::to_string(kind) + "\n" + std::to_string(plan.width) + " " +
                      std::to_string(plan.height) + "\n";
        if (kind != 1 && kind != 4) plan.header += std::to_string(maxval) + "\n";
    }
    if (plan.width <= 0 || plan.height <= 0 || maxval <= 0 || maxval > 65535 || depth < 1 ||
        depth > 4) {
        message = "Damaged PNM header";
        return false;
    }
    if (!pictureSizeAllowed(plan.width, plan.height)) {
        message = "Picture too large";
        return false;
    }
    plan.rewritten = true;
    plan.rasterAt = in.position();
    const uint64_t left = source.size() - std::min(source.size(), plan.rasterAt);
    plan.ascii = kind <= 3;
    if (plan.ascii) {
        plan.rasterBytes = left;
    } else {
        const uint64_t sample = maxval > 255 ? 2 : 1;
        const uint64_t need =
            kind == 4 ? uint64_t((plan.width + 7) / 8) * uint64_t(plan.height)
                      : pictureBytes(plan.width, plan.height, 1) * uint64_t(depth) * sample;
        plan.rasterBytes = std::min(need, left);
    }
    return true;
}

// The clean header and the samples, comments dropped from an ASCII raster.
std::vector<uint8_t> readPnm(const FileSource& source, const PnmPlan& plan,
                             const DecodeOptions& options) {
    std::vector<uint8_t> blob(plan.header.begin(), plan.header.end());
    if (!plan.ascii) {
        blob.resize(blob.size() + size_t(plan.rasterBytes));
        const size_t n = source.readAt(plan.rasterAt, blob.data() + plan.header.size(),
                                       size_t(plan.rasterBytes));
        blob.resize(plan.header.size() + n);
        return blob;
    }
    Scanner in(source, plan.rasterAt, options);
    for (int c = in.get(); c >= 0; c = in.get()) {
        if (c == '#') {
            if (!in.skipLine()) break;
            blob.push_back('\n');
        } else {
            blob.push_back(uint8_t(c));
        }
    }
    return blob;
}

// ---- The library over the file ----

class MagickRead {
public:
    MagickRead(const FileSource& source, const char* format, const DecodeOptions& options)
        : source_(source), exception_(MagickCore::AcquireExceptionInfo()) {
        info_.reset(MagickCore::AcquireImageInfo());
        // The coder is forced by our own table's name: nothing of the file's name reaches the
        // library, whose name syntax would choose coders and open other files.
        std::snprintf(info_->filename, sizeof info_->filename, "%s:", format);
        std::snprintf(info_->magick, sizeof info_->magick, "%s", format);
        info_->affirm = MagickCore::MagickTrue;
        // The first page of multi-page files (DCX, TIFF, ICO, GIF).
        info_->scene = 0;
        info_->number_scenes = 1;
        MagickCore::SetImageInfoProgressMonitor(info_.get(), onProgress,
                                                const_cast<DecodeOptions*>(&options));
    }

    // Reads (or pings) the first picture from the file, or from `blob` when it is not empty.
    ImagePtr read(bool ping, const std::vector<uint8_t>& blob) {
        MagickCore::ClearMagickException(exception_.get());
        MagickCore::Image* image = nullptr;
        if (!blob.empty()) {
            image =
                ping ? MagickCore::PingBlob(info_.get(), blob.data(), blob.size(), exception_.get())
                     : MagickCore::BlobToImage(info_.get(), blob.data(), blob.size(),
                                               exception_.get());
        } else {
            // Through a descriptor of our open file: the library reads it as it goes.
            const int fd = ::dup(source_.fd());
            std::unique_ptr<FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
            if (!file) {
                if (fd >= 0) ::close(fd);
                throw std::runtime_error("Stream read error");
            }
            std::rewind(file.get());
            info_->file = file.get();
            image = ping ? MagickCore::PingImage(info_.get(), exception_.get())
                         : MagickCore::ReadImage(info_.get(), exception_.get());
            info_->file = nullptr;
        }
        ImagePtr first(image);
        if (image) {
            MagickCore::Image* rest = MagickCore::SplitImageList(image);
            if (rest) MagickCore::DestroyImageList(rest);
        }
        return first;
    }

    const MagickCore::ExceptionInfo& exception() const { return *exception_; }
    bool failed(const ImagePtr& image) const {
        return !image || exception_->severity >= MagickCore::ErrorException;
    }

private:
    const FileSource& source_;
    ExceptionPtr exception_;
    std::unique_ptr<MagickCore::ImageInfo, InfoDeleter> info_;
};

bool formatIs(const char* format, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(format, n) == 0) return true;
    return false;
}

// What reading the picture takes beside our result: the pixel cache, and a reader's own raster
// and the compressed data it holds.
struct LibraryCost {
    uint64_t cache = 0;
    uint64_t reader = 0;
};

LibraryCost libraryCost(const MagickCore::Image& header, const char* format, uint64_t fileBytes) {
    const int64_t columns = int64_t(header.columns), rows = int64_t(header.rows);
    LibraryCost cost;
    int perPixel = kCacheBytesPerPixel;
    // Pings of these readers do not yet know a palette that the read will make.
    if (header.storage_class == MagickCore::PseudoClass ||
        header.colorspace == MagickCore::CMYKColorspace ||
        formatIs(format, {"ICO", "CUR", "WBMP", "FAX", "PNM", "PCX", "DCX"}))
        perPixel += kIndexBytesPerPixel;
    cost.cache = pictureBytes(columns, rows, perPixel);
    if (formatIs(format, {"BMP", "ICO", "CUR", "PCX", "DCX"}) ||
        (formatIs(format, {"TIFF"}) && (header.compression == MagickCore::JPEGCompression)))
        cost.reader = pictureBytes(columns, rows, kRasterBytesPerPixel);
    // PCX and PSD readers hold the compressed data of the picture.
    if (formatIs(format, {"PCX", "DCX", "PSD", "PSB"})) cost.reader += fileBytes;
    return cost;
}

}  // namespace

LoadResult decodeMagick(const FileSource& source, const char* format, Bitmap& bitmap,
                        const DecodeOptions& options) {
    LoadResult result;
    if (source.size() == 0) {
        result.message = "Empty picture";
        return result;
    }
    if (!format) format = "";
    initMagickOnce();
    const auto stopped = [&] { return options.cancelled && options.cancelled(); };
    try {
        if (stopped()) throw std::runtime_error("Cancelled");
        MagickRead reader(source, format, options);
        PnmPlan pnm;
        if (std::strcmp(format, "PNM") == 0 && !planPnm(source, options, pnm, result.message))
            return result;
        // The header first: the declared size decides the cost before any pixel is read.
        int64_t columns = pnm.width, rows = pnm.height;
        LibraryCost cost;
        if (pnm.rewritten) {
            cost.cache = pictureBytes(columns, rows, kCacheBytesPerPixel + kIndexBytesPerPixel);
            cost.reader = pnm.header.size() + pnm.rasterBytes;  // the samples handed on
        } else {
            const ImagePtr header = reader.read(true, {});
            if (reader.failed(header)) {
                result.message = cleanMessage(reader.exception());
                return result;
            }
            columns = int64_t(header->columns);
            rows = int64_t(header->rows);
            if (!pictureSizeAllowed(columns, rows)) {
                result.message = columns > 0 && rows > 0 ? "Picture too large" : "Empty picture";
                return result;
            }
            cost = libraryCost(*header, format, source.size());
        }
        // A cache beyond what the library can hold at all cannot be read, alone or not.
        if (cost.cache > CacheGate::capacity()) {
            result.message = "Picture too large";
            return result;
        }
        MemoryBudget::Reservation held;
        if (!admitDecode(options, cost.cache + cost.reader + pictureBytes(columns, rows, 4), held,
                         result))
            return result;
        GateHold gate{cost.cache};
        if (!(gate.held = CacheGate::instance().acquire(cost.cache, options.cancelled)))
            throw std::runtime_error("Cancelled");
        const std::vector<uint8_t> blob =
            pnm.rewritten ? readPnm(source, pnm, options) : std::vector<uint8_t>{};
        ImagePtr image = reader.read(false, blob);
        if (stopped()) throw std::runtime_error("Cancelled");
        if (reader.failed(image)) {
            result.message = cleanMessage(reader.exception());
            // Others' caches took what the library had: not the file's fault.
            const bool shared = CacheGate::instance().holders() > 1 ||
                                (options.budget && options.budget->reserved() > held.bytes());
            result.retry = sharedResourceFailure(reader.exception()) && shared;
            return result;
        }
        if (!pictureSizeAllowed(int64_t(image->columns), int64_t(image->rows)) ||
            int64_t(image->columns) > columns || int64_t(image->rows) > rows) {
            // Smaller is fine (a fax stream's length shows only as it is read); larger was
            // never paid for.
            result.message = "Damaged picture: larger than its header said";
            return result;
        }
        const int w = int(image->columns), h = int(image->rows);
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        ExceptionPtr exceptionHolder(exception);
        if (image->colorspace != MagickCore::sRGBColorspace &&
            image->colorspace != MagickCore::GRAYColorspace &&
            image->colorspace != MagickCore::RGBColorspace)
            MagickCore::TransformImageColorspace(image.get(), MagickCore::sRGBColorspace);
        const bool alpha = image->matte != MagickCore::MagickFalse;
        Bitmap picture(w, h, alpha ? 4 : 3);
        if (!MagickCore::ExportImagePixels(image.get(), 0, 0, size_t(w), size_t(h),
                                           alpha ? "RGBA" : "RGB", MagickCore::CharPixel,
                                           picture.pixels.data(), exception)) {
            result.message = cleanMessage(*exception);
            return result;
        }
        double dx = image->x_resolution, dy = image->y_resolution;
        if (image->units == MagickCore::PixelsPerCentimeterResolution) {
            dx *= 2.54;
            dy *= 2.54;
        }
        if (dx >= 1 && dy >= 1 && dx < 1e6 && dy < 1e6) {
            picture.dpiX = int(std::lround(dx));
            picture.dpiY = int(std::lround(dy));
        } else {
            picture.dpiX = picture.dpiY = kDefaultDpi;
        }
        const int orientation = int(image->orientation);
        result.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        bitmap = std::move(picture);
        result.ok = true;
        result.format = *format ? format : image->magick;
    } catch (const std::exception& e) {
        result = LoadResult{};
        result.message = e.what();
    }
    return result;
}

}  // namespace imaging::detail
