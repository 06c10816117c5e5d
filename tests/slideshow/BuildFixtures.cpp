/*
 * Helpers for the slide show build tests: scratch folders and environment overrides that undo
 * themselves when destroyed, whole-file reads and writes, and writers that save a generated
 * pattern as JPEG, progressive JPEG, PNG or TIFF with resolution metadata. readSlideShow checks a
 * built file the way the player reads it. It adds each failed check to SlideShow::problems instead
 * of stopping, so one test can report them all. FakeWindow answers the build's window calls from
 * its public fields and keeps a deadline that processMessages pushes forward and
 * processMessagesWhileWaiting enforces.
 */
#include "BuildFixtures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builder/slideshow/PlayerCopy.h"
#include "imaging/core/Jpeg.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "store/PhotoStore.h"
#include "tests/imaging/TestPictures.h"

namespace buildtest {

// mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
// zero-terminated buffer; an empty TMPDIR counts as unset.
ScratchDir::ScratchDir(const std::string& tag) {
    const char* t = std::getenv("TMPDIR");
    std::string templ = std::string(t && *t ? t : "/tmp") + "/tw-build-" + tag + "-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back(0);
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

// The error code keeps remove_all from throwing, so a failed removal never escapes the destructor.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The old value, if there was one, is kept so the destructor can restore it; a variable that was
// unset before is unset again rather than left empty.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// A file that cannot be opened yields an empty string rather than an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Any existing file is truncated; a failed open or write leaves the stream failed, which throws.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A missing or unreadable folder gives an empty list, because the error code is swallowed; sorting
// makes two listings comparable.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The left and right halves differ in red and the top and bottom in blue, so a flip or turn shows.
// Green rises with x on the top half: at width 1030, x = 515 gives 40 + 100 * 515 / 1030 = 90.
imaging::Bitmap pattern(int width, int height, int dpiX, int dpiY) {
    imaging::Bitmap b(width, height, 3);
    b.dpiX = dpiX;
    b.dpiY = dpiY;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.row(y) + 3 * x;
            const bool left = x < width / 2, top = y < height / 2;
            p[0] = left ? 220 : 30;                          // red on the left
            p[1] = uint8_t(top ? 40 + 100 * x / width : 0);  // green fades in on the top half
            p[2] = top ? 30 : 210;                           // blue on the bottom
        }
    }
    return b;
}

void writeJpeg(const std::string& path, const imaging::Bitmap& picture) {
    common::MemoryStream out;
    imaging::encodeJpeg(picture, out);
    writeAll(path, out.bytes);
}

// libjpeg is called directly because jpeg_simple_progression is needed; jpeg_mem_dest allocates
// the output buffer, which is copied and then freed with free.
void writeProgressiveJpeg(const std::string& path, const imaging::Bitmap& picture) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &bytes, &size);
    c.image_width = JDIMENSION(picture.width);
    c.image_height = JDIMENSION(picture.height);
    c.input_components = picture.channels;
    // A four-channel bitmap is read as RGBX, so its fourth byte is skipped.
    c.in_color_space = picture.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline by one row each call, which ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    writeAll(path, std::string(reinterpret_cast<const char*>(bytes), size));
    std::free(bytes);
}

void writePng(const std::string& path, const imaging::Bitmap& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; this branch releases the structs and the file
    // before it throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("libpng failed on " + path);
    }
    png_init_io(png, file);
    // Declares 8-bit RGB rows, so every bitmap row must hold three bytes per pixel.
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // pHYs holds pixels per metre: 72 dpi / 0.0254 = 2834.6, which rounds to 2835.
    png_set_pHYs(png, info, png_uint_32(std::lround(picture.dpiX / 0.0254)),
                 png_uint_32(std::lround(picture.dpiY / 0.0254)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeTiff(const std::string& path, const imaging::Bitmap& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Sixteen rows per strip; the resolution tags are floats in pixels per inch.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(picture.dpiX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(picture.dpiY));
    for (int y = 0; y < picture.height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(picture.row(y)), uint32_t(y), 0);
    TIFFClose(tiff);
}

// The player copy gets mode 0755, so it is executable, and a test can compare the built file's
// mode with it.
BuildFolders::BuildFolders() {
    writeAll(builderDir / "Brindlecast.bin", playerBytes);
    ::chmod((builderDir / "Brindlecast.bin").c_str(), 0755);
}

// A separate test picture, tagged with orientation 6, gives turned6.jpg; broken.jpg holds plain
// text, so it exercises the load failure path.
BuildPhotos::BuildPhotos() {
    writeJpeg(dir_ / "wide.jpg", pattern(1030, 773, 110, 200));
    const std::vector<uint8_t> turned =
        imaging::test::jpegWithOrientation(imaging::test::halves(480, 320), 6);
    writeAll(dir_ / "turned6.jpg", std::string(turned.begin(), turned.end()));
    writeAll(dir_ / "broken.jpg", "this is no picture at all");
    writePng(dir_ / "tall.png", pattern(773, 1030, 72, 72));
    writeTiff(dir_ / "square.tif", pattern(300, 300, 300, 300));
}

SlideShow readSlideShow(const std::string& path, const std::string& playerBytes) {
    SlideShow show;
    // Each failed check is appended as text; the checks that follow still run.
    const auto problem = [&show](const std::string& text) { show.problems.push_back(text); };
    const std::string bytes = readAll(path);
    // compare(0, n, playerBytes) also fails when the file is shorter than the player.
    if (bytes.compare(0, playerBytes.size(), playerBytes) != 0)
        problem("the slide show does not begin with the player's bytes");

    try {
        platform::FileStream file(path, platform::FileMode::OpenRead);
        const store::StoreIndex index = store::readStore(file);
        // The store must begin right after the player's bytes.
        if (index.storeStart != playerBytes.size()) problem("StoreStart is not the player's size");
        show.nameBlock = index.nameBlock;
        const std::vector<std::string> names = platform::decodeLines(index.nameBlock);
        if (names.size() != index.photoCount) problem("the names do not match the photo count");

        // Photo data starts 12 bytes past basePosition and ends 4 bytes before the end of the
        // file. Photo i runs from its offset to the next photo's offset, and the last photo runs
        // to dataEnd; photo 0 always starts at dataStart.
        const uint64_t dataStart = uint64_t(index.basePosition) + 12;
        const uint64_t dataEnd = bytes.size() - 4;
        for (uint32_t i = 0; i < index.photoCount; ++i) {
            const std::string which = "photo " + std::to_string(i) + ": ";
            const uint64_t begin = i == 0 ? dataStart : dataStart + index.fileOffsets[i];
            const uint64_t end =
                i + 1 < index.photoCount ? dataStart + index.fileOffsets[i + 1] : dataEnd;
            StoredPhoto photo;
            // A photo beyond the decoded names stays unnamed; the count mismatch is already
            // reported above.
            photo.name = i < names.size() ? names[i] : std::string();
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + begin;
            const size_t size = size_t(end - begin);
            // The slice must start with FF D8 FF and end with FF D9, so stray or missing bytes
            // between photos are caught.
            if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF ||
                data[size - 2] != 0xFF || data[size - 1] != 0xD9)
                problem(which + "not one complete JPEG stream");
            // Decoding runs even after a marker problem, so its own message is reported too.
            const imaging::LoadResult r = imaging::decodeJpeg(data, size, photo.picture);
            if (!r.ok) problem(which + r.message);
            // The player's own road: the read position lies 12 bytes before the JPEG data.
            file.seek(store::readPosition(index, i));
            // From readPosition, the start search must land exactly 12 bytes on, where the slice
            // above begins.
            if (imaging::findJpegStart(file) != 12) problem(which + "the start search misses it");
            photo.width = photo.picture.width;
            photo.height = photo.picture.height;
            photo.dpiX = photo.picture.dpiX;
            photo.dpiY = photo.picture.dpiY;
            show.photos.push_back(std::move(photo));
        }
    } catch (const std::exception& e) {
        // Any exception from the store reader or the file stream becomes one more problem and ends
        // the loop; the photos read so far are kept.
        problem(e.what());
    }
    return show;
}

std::unique_ptr<builder::ReplacingFile> FakeWindow::initExe() {
    // The lambda returns `target` as it is when the build asks, so a test may change it after this
    // call.
    auto made = builder::initExe([this] { return target; }, folder);
    // Remembers the new file's path, or empty when none was made, so a test can check what became
    // of it.
    newFile = made ? made->newPath() : std::string();
    return made;
}

// duringOptions runs while the dialog counts as open; then modalResult is returned as the dialog's
// answer.
int FakeWindow::showOptions() {
    optionsShown = true;
    if (duringOptions) duringOptions();
    return modalResult;
}

void FakeWindow::processMessages() {
    // Each call is counted and moves the deadline kDeadline past now.
    ++processMessagesCount;
    waitDeadline_ = std::chrono::steady_clock::now() + kDeadline;
    if (onProcessMessages) onProcessMessages();
}

void FakeWindow::processMessagesWhileWaiting() {
    // Only checks the deadline and lets no messages through, so a build that waits without calling
    // processMessages fails after kDeadline instead of hanging.
    if (std::chrono::steady_clock::now() > waitDeadline_)
        throw std::runtime_error("the build waited past the deadline");
}

}  // namespace buildtest
