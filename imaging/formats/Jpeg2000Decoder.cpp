#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/Resample.h"
#include "imaging/formats/Decoders.h"

namespace imaging::detail {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (r->pos >= r->size) return OPJ_SIZE_T(-1);
    const size_t n = std::min<size_t>(count, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return n;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (count < 0) return -1;
    const size_t n = std::min<size_t>(size_t(count), r->size - r->pos);
    r->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL seekTo(OPJ_OFF_T position, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (position < 0 || size_t(position) > r->size) return OPJ_FALSE;
    r->pos = size_t(position);
    return OPJ_TRUE;
}

void onError(const char* message, void* user) {
    auto* text = static_cast<std::string*>(user);
    if (text->empty()) *text = message;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
}

void ignore(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
struct InfoDeleter {
    void operator()(opj_codestream_info_v2_t* i) const { opj_destroy_cstr_info(&i); }
};

uint32_t reduced(uint64_t length, int factor) {
    return uint32_t((length + (uint64_t(1) << factor) - 1) >> factor);
}

// Checks the header against the limits and chooses how many resolution levels to drop: the most
// that still give the size the caller needs. Returns the factor, or -1 with `message` set.
int planDecode(opj_codec_t* codec, const opj_image_t& image, const DecodeOptions& options,
               std::string& message) {
    const DecodeLimits& limits = options.limits;
    const int64_t width = int64_t(image.x1) - image.x0, height = int64_t(image.y1) - image.y0;
    if (!pictureSizeAllowed(width, height)) {
        message = "Picture too large";
        return -1;
    }
    if (image.numcomps < 1 || int64_t(image.numcomps) > limits.maxJpeg2000Components) {
        message =
            "Unsupported JPEG 2000 picture: " + std::to_string(image.numcomps) + " components";
        return -1;
    }
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        if (c.prec < 1 || int(c.prec) > limits.maxJpeg2000Precision || c.dx < 1 || c.dy < 1) {
            message = "Unsupported JPEG 2000 component";
            return -1;
        }
    }
    std::unique_ptr<opj_codestream_info_v2_t, InfoDeleter> info(opj_get_cstr_info(codec));
    if (!info || !info->m_default_tile_info.tccp_info) {
        message = "Cannot decode JPEG 2000 data";
        return -1;
    }
    if (int64_t(info->tw) * info->th > limits.maxJpeg2000Tiles) {
        message = "Unsupported JPEG 2000 picture: too many tiles";
        return -1;
    }
    int levels = 32;
    for (OPJ_UINT32 i = 0; i < info->nbcomps; ++i)
        levels = std::min(levels, int(info->m_default_tile_info.tccp_info[i].numresolutions));
    // The size wanted: the thumbnail box, else minScale of the full size.
    Size want{int(width), int(height)};
    if (options.boxWidth > 0 && options.boxHeight > 0)
        want = fitInBox(int(width), int(height), options.boxWidth, options.boxHeight);
    else if (options.minScale < 1)
        want = {std::max(1, int(width * std::max(options.minScale, 0.0))),
                std::max(1, int(height * std::max(options.minScale, 0.0)))};
    int factor = 0;
    while (factor + 1 < levels && reduced(uint64_t(width), factor + 1) >= uint32_t(want.width) &&
           reduced(uint64_t(height), factor + 1) >= uint32_t(want.height))
        ++factor;
    return factor;
}

// The decoder keeps 32 bits a sample of every component, in its tile and again in the picture.
uint64_t decodeCost(const opj_image_t& image, int factor, const DecodeOptions& options) {
    uint64_t bytes = 0;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        const uint64_t w = (uint64_t(image.x1) - image.x0 + c.dx - 1) / c.dx;
        const uint64_t h = (uint64_t(image.y1) - image.y0 + c.dy - 1) / c.dy;
        bytes += pictureBytes(reduced(w, factor), reduced(h, factor), 8);
    }
    const uint64_t out = pictureBytes(reduced(uint64_t(image.x1) - image.x0, factor),
                                      reduced(uint64_t(image.y1) - image.y0, factor), 4);
    const uint64_t fitted =
        options.boxWidth > 0 ? pictureBytes(options.boxWidth, options.boxHeight, 4) : 0;
    return bytes + out + fitted;
}

// One component sample as 8 bits.
inline uint8_t sample(const opj_image_comp_t& c, int x, int y) {
    const int cx = std::min(int(c.w) - 1, int(x / std::max<OPJ_UINT32>(c.dx, 1)));
    const int cy = std::min(int(c.h) - 1, int(y / std::max<OPJ_UINT32>(c.dy, 1)));
    int v = c.data[size_t(cy) * c.w + size_t(cx)];
    if (c.sgnd) v += 1 << (c.prec - 1);
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v = v * 255 / ((1 << c.prec) - 1);
    return uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

LoadResult decodeJpeg2000(const uint8_t* data, size_t size, Bitmap& bitmap,
                          const DecodeOptions& options) {
    LoadResult result;
    const bool jp2 = size >= 12 && std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    std::string error;
    opj_set_error_handler(codec.get(), onError, &error);
    opj_set_warning_handler(codec.get(), ignore, nullptr);
    opj_set_info_handler(codec.get(), ignore, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) {
        result.message = "JPEG 2000 decoder setup failed";
        return result;
    }
    MemoryReader reader{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_TRUE));
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);

    opj_image_t* raw = nullptr;
    const bool headerOk = opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!headerOk || !image) {
        result.message = error.empty() ? "Cannot decode JPEG 2000 data" : error;
        return result;
    }
    const int factor = planDecode(codec.get(), *image, options, result.message);
    if (factor < 0) return result;
    MemoryBudget::Reservation held;
    if (!admitDecode(options, decodeCost(*image, factor, options), held, result)) return result;
    if ((factor > 0 && !opj_set_decoded_resolution_factor(codec.get(), OPJ_UINT32(factor))) ||
        !opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        result.message = error.empty() ? "Cannot decode JPEG 2000 data" : error;
        return result;
    }
    const int n = int(image->numcomps);
    const int fullWidth = int(image->x1 - image->x0), fullHeight = int(image->y1 - image->y0);
    const int width = int(reduced(image->x1, factor) - reduced(image->x0, factor));
    const int height = int(reduced(image->y1, factor) - reduced(image->y0, factor));
    if (n < 1 || width <= 0 || height <= 0 || !image->comps[0].data) {
        result.message = "Empty JPEG 2000 picture";
        return result;
    }
    for (int i = 0; i < n; ++i)
        if (!image->comps[i].data || image->comps[i].prec < 1 || image->comps[i].prec > 31) {
            result.message = "Unsupported JPEG 2000 component";
            return result;
        }
    const bool colour = n >= 3;
    const bool alpha = n == 2 || n >= 4;
    Bitmap picture(width, height, alpha ? 4 : 3);
    const opj_image_comp_t* c = image->comps;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = picture.row(y);
        for (int x = 0; x < width; ++x, out += picture.channels) {
            const uint8_t r = sample(c[0], x, y);
            out[0] = r;
            out[1] = colour ? sample(c[1], x, y) : r;
            out[2] = colour ? sample(c[2], x, y) : r;
            if (alpha) out[3] = sample(c[colour ? 3 : 1], x, y);
        }
    }
    picture.dpiX = picture.dpiY = kDefaultDpi;
    bitmap = std::move(picture);
    result.ok = true;
    result.format = "JPEG 2000";
    result.fullWidth = fullWidth;
    result.fullHeight = fullHeight;
    return result;
}

}  // namespace imaging::detail
