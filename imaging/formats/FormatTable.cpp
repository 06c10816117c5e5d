/*
 * Maps a file's extension or its first bytes to the decoder that should read it, and to the Magick
 * format name when that decoder is Magick. formatByExtension scans kFormats and returns the first
 * matching row. formatByContent tests signatures in a fixed order and returns the first that
 * matches. Both return an empty choice when nothing matches. isListedImageFile strips the
 * directory, refuses video extensions and then asks the same table.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ImageFile.h"

namespace imaging {

namespace detail {

namespace {

// One table row: the extension in lower case and the codec that reads it. The Magick format name
// is used when the codec is Magick and is nullptr otherwise. lastResort is a Magick format tried
// after every other reader has failed.
struct Entry {
    const char* extension;
    Codec codec;
    const char* magick;
    const char* lastResort = nullptr;
};

// The listed image formats. JPEG XR, EMF and the original component's own IEV, LYR and ALL files
// are absent: no decoder for them exists on this platform.
constexpr Entry kFormats[] = {
    {"jpg", Codec::Jpeg, nullptr},
    {"jpeg", Codec::Jpeg, nullptr},
    {"jpe", Codec::Jpeg, nullptr},
    {"jif", Codec::Jpeg, nullptr},
    {"tif", Codec::Magick, "TIFF"},
    {"tiff", Codec::Magick, "TIFF"},
    {"xif", Codec::Magick, "TIFF"},
    // Fax files are TIFF (class F); a headerless G3 stream is read only when nothing else can.
    {"fax", Codec::Magick, "TIFF", "FAX"},
    {"g3n", Codec::Magick, "TIFF", "FAX"},
    {"g3f", Codec::Magick, "TIFF", "FAX"},
    {"gif", Codec::Magick, "GIF"},
    {"png", Codec::Png, nullptr},
    {"bmp", Codec::Magick, "BMP"},
    {"dib", Codec::Magick, "BMP"},
    {"rle", Codec::Magick, "BMP"},
    {"ico", Codec::Magick, "ICO"},
    {"cur", Codec::Magick, "CUR"},
    {"wmf", Codec::Magick, "WMF"},
    {"pcx", Codec::Magick, "PCX"},
    {"dcx", Codec::Magick, "DCX"},
    {"tga", Codec::Magick, "TGA"},
    {"targa", Codec::Magick, "TGA"},
    {"vda", Codec::Magick, "TGA"},
    {"icb", Codec::Magick, "TGA"},
    {"vst", Codec::Magick, "TGA"},
    {"pix", Codec::Magick, "TGA"},
    {"pxm", Codec::Magick, "PNM"},
    {"ppm", Codec::Magick, "PNM"},
    {"pgm", Codec::Magick, "PNM"},
    {"pbm", Codec::Magick, "PNM"},
    {"wbmp", Codec::Magick, "WBMP"},
    {"jp2", Codec::Jpeg2000, nullptr},
    {"j2k", Codec::Jpeg2000, nullptr},
    {"jpc", Codec::Jpeg2000, nullptr},
    {"j2c", Codec::Jpeg2000, nullptr},
    {"dcm", Codec::Dicom, nullptr},
    {"dic", Codec::Dicom, nullptr},
    {"dicom", Codec::Dicom, nullptr},
    {"v2", Codec::Dicom, nullptr},
    {"psd", Codec::Magick, "PSD"},
    {"psb", Codec::Magick, "PSB"},
    {"crw", Codec::Raw, nullptr},
    {"cr2", Codec::Raw, nullptr},
    {"dng", Codec::Raw, nullptr},
    {"nef", Codec::Raw, nullptr},
    {"raw", Codec::Raw, nullptr},
    {"raf", Codec::Raw, nullptr},
    {"x3f", Codec::Raw, nullptr},
    {"orf", Codec::Raw, nullptr},
    {"srf", Codec::Raw, nullptr},
    {"mrw", Codec::Raw, nullptr},
    {"dcr", Codec::Raw, nullptr},
    {"bay", Codec::Raw, nullptr},
    {"pef", Codec::Raw, nullptr},
    {"sr2", Codec::Raw, nullptr},
    {"arw", Codec::Raw, nullptr},
    {"kdc", Codec::Raw, nullptr},
    {"mef", Codec::Raw, nullptr},
    {"3fr", Codec::Raw, nullptr},
    {"k25", Codec::Raw, nullptr},
    {"erf", Codec::Raw, nullptr},
    {"cam", Codec::Raw, nullptr},
    {"cs1", Codec::Raw, nullptr},
    {"dc2", Codec::Raw, nullptr},
    {"dcs", Codec::Raw, nullptr},
    {"fff", Codec::Raw, nullptr},
    {"mdc", Codec::Raw, nullptr},
    {"mos", Codec::Raw, nullptr},
    {"nrw", Codec::Raw, nullptr},
    {"ptx", Codec::Raw, nullptr},
    {"pxn", Codec::Raw, nullptr},
    {"rdc", Codec::Raw, nullptr},
    {"rw2", Codec::Raw, nullptr},
    {"rwl", Codec::Raw, nullptr},
    {"iiq", Codec::Raw, nullptr},
    {"srw", Codec::Raw, nullptr},
};

// ASCII only: the user's locale must not decide (a Turkish one keeps "I" from becoming "i").
bool equalsNoCase(std::string_view a, const char* b) {
    // Only `a` is lowered, so `b` must already be lower case; every extension in kFormats and
    // kVideo is. The lengths are compared first, so the loop stays inside both strings.
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// The size test runs before memcmp, so a short head never reads past `size`. Because `sig` is a
// string_view made with the sv suffix, embedded zero bytes are part of its length and are
// compared.
bool startsWith(const uint8_t* data, size_t size, std::string_view sig, size_t at = 0) {
    return size >= at + sig.size() && std::memcmp(data + at, sig.data(), sig.size()) == 0;
}

}  // namespace

// The first row whose extension matches wins. An empty or unknown extension yields the empty
// choice, which callers compare against Codec::None.
FormatChoice formatByExtension(std::string_view extension) {
    for (const Entry& e : kFormats)
        if (equalsNoCase(extension, e.extension)) return {e.codec, e.magick, e.lastResort};
    return {};
}

// `d` holds the first `n` bytes of the file; loadFromFile passes up to 256. Each test checks the
// length it needs, so an empty or short head falls through to the empty choice.
FormatChoice formatByContent(const uint8_t* d, size_t n) {
    using namespace std::string_view_literals;
    if (startsWith(d, n, "\xFF\xD8\xFF"sv)) return {Codec::Jpeg, nullptr};
    if (startsWith(d, n, "\x89PNG\r\n\x1A\n"sv)) return {Codec::Png, nullptr};
    if (startsWith(d, n, "\0\0\0\x0CjP  \r\n\x87\n"sv) || startsWith(d, n, "\xFF\x4F\xFF\x51"sv))
        return {Codec::Jpeg2000, nullptr};
    if (startsWith(d, n, "II*\0"sv) || startsWith(d, n, "MM\0*"sv)) return {Codec::Magick, "TIFF"};
    if (startsWith(d, n, "GIF87a"sv) || startsWith(d, n, "GIF89a"sv)) return {Codec::Magick, "GIF"};
    // Beyond the two-letter mark, BMP is taken only when at least 26 bytes were read.
    if (startsWith(d, n, "BM"sv) && n >= 26) return {Codec::Magick, "BMP"};
    if (startsWith(d, n, "8BPS\0\x01"sv)) return {Codec::Magick, "PSD"};
    if (startsWith(d, n, "8BPS\0\x02"sv)) return {Codec::Magick, "PSB"};
    // This is the only signature not at the start: it sits at offset 128, so it can match only
    // when the head reaches byte 132.
    if (startsWith(d, n, "DICM"sv, 128)) return {Codec::Dicom, nullptr};
    if (startsWith(d, n, "\xB1\x68\xDE\x3A"sv)) return {Codec::Magick, "DCX"};
    if (n >= 4 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1) return {Codec::Magick, "PCX"};
    if (startsWith(d, n, "\0\0\1\0"sv)) return {Codec::Magick, "ICO"};
    if (startsWith(d, n, "\0\0\2\0"sv)) return {Codec::Magick, "CUR"};
    if (startsWith(d, n, "\xD7\xCD\xC6\x9A"sv)) return {Codec::Magick, "WMF"};
    // d[2] is a uint8_t promoted to int in 0..255, which is a range std::isspace accepts. For
    // example, "P6\n" is taken as PNM, while "P7 " and "P6x" are not.
    if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && std::isspace(d[2]))
        return {Codec::Magick, "PNM"};
    return {};
}

}  // namespace detail

namespace {

// These extensions are refused by isListedImageFile before the format table is consulted.
constexpr const char* kVideo[] = {"avi", "mpe", "mpg", "mpeg", "wmv"};

}  // namespace

// Example: "/a/b.photo.JPG" becomes "b.photo.JPG", whose extension "JPG" matches "jpg".
// "/a.b/name" keeps no dot after the slash, and "name." ends in its dot; both are refused.
bool isListedImageFile(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size()) return false;
    const std::string_view extension = fileName.substr(dot + 1);
    for (const char* v : kVideo)
        if (detail::equalsNoCase(extension, v)) return false;
    return detail::formatByExtension(extension).codec != detail::Codec::None;
}

}  // namespace imaging
