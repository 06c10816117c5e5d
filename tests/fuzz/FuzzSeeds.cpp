// Writes the seed corpora of the fuzz targets: small valid files of each format, made here.
//   fuzz_seeds CORPUS_DIR            one folder per target below CORPUS_DIR
//   fuzz_seeds --bomb FILE           a JPEG that decodes to 588 MB, to plant in a corpus
#include <Magick++.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../imaging/DngWriter.h"
#include "../imaging/HostileFiles.h"
#include "common/ByteStream.h"
#include "imaging/core/Jpeg.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Makes a w by h RGB picture with red rising along x, green rising along y and blue wrapping
// quickly, so encoders get varied content and not a flat colour; w and h must be above zero, since
// both divide.
imaging::Bitmap picture(int w, int h) {
    imaging::Bitmap b(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + x * 3;
            // Because x stays below w the value never reaches 255: with w of 40, x of 39 gives
            // 9945 / 40 = 248.
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            // The uint8_t cast keeps only the low byte, so blue wraps past 255: x + y of 37 gives
            // 259, stored as 3.
            p[2] = uint8_t((x + y) * 7);
        }
    b.dpiX = b.dpiY = 72;
    return b;
}

// Encodes into an in-memory stream and copies its bytes out as a plain vector.
Bytes jpeg(const imaging::Bitmap& b) {
    common::MemoryStream out;
    imaging::encodeJpeg(b, out);
    return Bytes(out.bytes.begin(), out.bytes.end());
}

// The JPEG with an EXIF block giving orientation 6 and a resolution.
Bytes jpegWithExif(const imaging::Bitmap& b) {
    const Bytes plain = jpeg(b);
    // A little-endian TIFF block: "II", 42 and the first IFD at offset 8, then two 12-byte entries
    // of tag, type (3 short, 5 rational), count 1 and value; the x resolution points at offset 38,
    // which is 8 + 2 + 24 + 4, where the rational 200/1 follows the zero next-IFD link.
    const uint8_t tiff[] = {'I',  'I',  42, 0, 8,   0, 0, 0, 2,  0,         // header, 2 entries
                            0x12, 0x01, 3,  0, 1,   0, 0, 0, 6,  0, 0, 0,   // orientation
                            0x1A, 0x01, 5,  0, 1,   0, 0, 0, 38, 0, 0, 0,   // x resolution
                            0,    0,    0,  0, 200, 0, 0, 0, 1,  0, 0, 0};  // next IFD; 200/1
    // The APP1 marker, two length bytes filled in below, then the Exif identifier with its two
    // zero bytes.
    Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
    // The segment length is big-endian and counts its own two bytes but not the marker, hence size
    // minus 2.
    app1[2] = uint8_t((app1.size() - 2) >> 8);
    app1[3] = uint8_t(app1.size() - 2);
    // The first two bytes are the start-of-image marker, so the APP1 segment is spliced in
    // directly after them.
    Bytes out(plain.begin(), plain.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), plain.begin() + 2, plain.end());
    return out;
}

Bytes magick(const std::string& format, int w = 16, int h = 12) {
    const imaging::Bitmap b = picture(w, h);
    Magick::Image image(size_t(w), size_t(h), "RGB", Magick::CharPixel, b.pixels.data());
    // FAX and WBMP hold one bit per pixel, so the image is made bilevel before it is written.
    if (format == "FAX" || format == "WBMP") image.type(Magick::BilevelType);
    image.magick(format);
    Magick::Blob blob;
    // Writing throws for a format ImageMagick cannot write; the callers catch that.
    image.write(&blob);
    const auto* p = static_cast<const uint8_t*>(blob.data());
    return Bytes(p, p + blob.length());
}

void le16(Bytes& v, unsigned x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// An explicit-VR little-endian DICOM file, 8-bit monochrome or RGB.
Bytes dicom(bool rgb) {
    // A 128-byte zero preamble and the DICM magic open the file, before the elements.
    Bytes v(128, 0);
    v.insert(v.end(), {'D', 'I', 'C', 'M'});
    auto element = [&v](unsigned group, unsigned elem, const char* vr, const Bytes& value) {
        le16(v, group);
        le16(v, elem);
        v.push_back(uint8_t(vr[0]));
        v.push_back(uint8_t(vr[1]));
        // An OB element has two reserved bytes and a 32-bit length, written as two 16-bit halves;
        // the other VRs used here take a 16-bit length.
        if (std::strcmp(vr, "OB") == 0) {
            le16(v, 0);
            le16(v, unsigned(value.size()));
            le16(v, unsigned(value.size() >> 16));
        } else {
            le16(v, unsigned(value.size()));
        }
        v.insert(v.end(), value.begin(), value.end());
    };
    auto us = [](unsigned x) { return Bytes{uint8_t(x), uint8_t(x >> 8)}; };
    auto text = [](std::string s) {
        // Text values are padded with a space to an even length, as DICOM values must be.
        if (s.size() % 2) s.push_back(' ');
        return Bytes(s.begin(), s.end());
    };
    const unsigned w = 8, h = 6, samples = rgb ? 3 : 1;
    // The transfer syntax UID of explicit VR little endian, matching how every element here is
    // written.
    element(0x0002, 0x0010, "UI", text("1.2.840.10008.1.2.1"));
    element(0x0028, 0x0002, "US", us(samples));
    element(0x0028, 0x0004, "CS", text(rgb ? "RGB" : "MONOCHROME2"));
    element(0x0028, 0x0010, "US", us(h));
    element(0x0028, 0x0011, "US", us(w));
    element(0x0028, 0x0100, "US", us(8));
    element(0x0028, 0x0103, "US", us(0));
    Bytes pixels(size_t(w) * h * samples);
    // The i * 5 wraps in the byte cast, giving a repeating ramp over the 48 or 144 samples.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 5);
    element(0x7FE0, 0x0010, "OB", pixels);
    return v;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The target folder is created on demand, so each seed call works on a fresh corpus root.
void seed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    imaging::hostile::writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // A 14000 by 14000 RGB picture decodes to 14000 * 14000 * 3 = 588,000,000 bytes, far over the
    // 64 MB decode limit the fuzz target sets.
    if (argc == 3 && std::strcmp(argv[1], "--bomb") == 0) {
        Bytes bomb = jpeg(imaging::Bitmap(14000, 14000, 3));
        bomb.push_back(0);  // an even last byte: the target decodes it in full
        return imaging::hostile::writeFile(argv[2], bomb) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR | --bomb FILE\n", argv[0]);
        return 2;
    }
    Magick::InitializeMagick(nullptr);
    const fs::path root = argv[1];

    const imaging::Bitmap small = picture(40, 30);
    Bytes prefixed(37, 0x55);  // the start search finds the JPEG behind other bytes
    const Bytes plain = jpeg(small);
    prefixed.insert(prefixed.end(), plain.begin(), plain.end());
    seed(root / "jpeg", "plain.jpg", plain);
    seed(root / "jpeg", "exif.jpg", jpegWithExif(small));
    seed(root / "jpeg", "prefixed.bin", prefixed);
    seed(root / "jpeg", "progressive.jpg", imaging::hostile::progressiveJpeg(16, 16));
    seed(root / "jpeg", "cmyk.jpg", imaging::hostile::progressiveJpeg(16, 16, true));

    seed(root / "png", "rgb.png", magick("PNG"));
    seed(root / "png", "grey.png", magick("PNG8", 9, 7));

    seed(root / "jpeg2000", "empty.j2k", imaging::hostile::emptyJpeg2000(64, 48, 3));
    seed(root / "jpeg2000", "grey.j2k", imaging::hostile::emptyJpeg2000(33, 17, 1));
    try {
        seed(root / "jpeg2000", "picture.jp2", magick("JP2"));
        seed(root / "jpeg2000", "picture.j2k", magick("J2K"));
    } catch (const std::exception&) {
        // ImageMagick without its JPEG 2000 writer: the hand-made code streams remain.
    }

    seed(root / "dicom", "grey.dcm", dicom(false));
    seed(root / "dicom", "rgb.dcm", dicom(true));

    // The DNG writer takes a path, so the file is written under the root, read back into the raw
    // folder and removed; if writing fails the raw folder gets no seed.
    const std::string dng = (root / "linear.dng").string();
    if (imaging::test::writeLinearDng(dng, picture(24, 16))) {
        seed(root / "raw", "linear.dng", readFile(dng));
        fs::remove(dng);
    }

    const char* coders[] = {"TIFF", "GIF", "BMP", "ICO",  "CUR", "WMF", "PCX",
                            "DCX",  "TGA", "PNM", "WBMP", "PSD", "PSB", "FAX"};
    for (size_t i = 0; i < std::size(coders); ++i) {
        try {
            // Each file starts with the coder's index in coders as one byte, ahead of the encoded
            // image.
            Bytes file = {uint8_t(i)};
            const Bytes body = magick(coders[i]);
            file.insert(file.end(), body.begin(), body.end());
            seed(root / "magick", std::string(coders[i]) + ".bin", file);
        } catch (const std::exception&) {
            // A coder that only reads (WMF) has no seed of its own.
        }
    }
    return 0;
}
