/*
 * Runs, on a single file, the builder's per-photo step and the grid's thumbnail load, and finds
 * the photos the benchmarks use. buildStep turns a percent into a minimum decode scale, resamples
 * from the photo's full size and encodes into a stream the caller owns and may reuse. thumbnail
 * loads straight into a fixed box. Both throw std::runtime_error carrying the path and the
 * loader's message when a load fails. corpusPhotos picks a folder from the argument, then
 * TW_CORPUS, then a default.
 */
#include "Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "imaging/core/Jpeg.h"
#include "imaging/core/Resample.h"
#include "imaging/formats/ImageFile.h"

namespace imaging::bench {

size_t buildStep(const std::string& path, int percent, common::MemoryStream& out) {
    FileLoadOptions options;
    options.minScale = percent / 100.0;
    Bitmap bitmap;
    const LoadResult r = loadFromFile(path, bitmap, options);
    if (!r.ok) throw std::runtime_error(path + ": " + r.message);
    if (percent != 100) {
        // Sizes as the build computes them, from the photo's full size.
        const int w = r.fullWidth, h = r.fullHeight;
        // Scales the longer side and leaves the other to resampleSize: a 6000 x 4000 photo at 55
        // percent asks for width 3300, and a 4000 x 6000 one for height 3300. A square photo goes
        // through the height branch. The full size is used because the bitmap may already be
        // decoded smaller.
        const Size size = w > h ? resampleSize(w, h, int(std::nearbyint(w * percent / 100.0)), -1)
                                : resampleSize(w, h, -1, int(std::nearbyint(h * percent / 100.0)));
        bitmap = resample(bitmap, size.width, size.height, Filter::Bicubic);
    }
    // Clearing first leaves only this encode in the stream, so the returned size belongs to this
    // photo even when out is reused.
    out.clear();
    encodeJpeg(bitmap, out);
    return out.bytes.size();
}

Bitmap thumbnail(const std::string& path) {
    FileLoadOptions options;
    options.boxWidth = 155;
    options.boxHeight = 134;
    Bitmap bitmap;
    const LoadResult r = loadFromFile(path, bitmap, options);
    if (!r.ok) throw std::runtime_error(path + ": " + r.message);
    return bitmap;
}

std::vector<std::string> corpusPhotos(const char* argvFolder) {
    std::string root = argvFolder ? argvFolder : "";
    if (root.empty()) {
        const char* env = std::getenv("TW_CORPUS");
        root = env && *env ? env : "/work/corpus";
    }
    std::filesystem::path dir(root);
    // A photos/ subfolder is used when it exists; otherwise the root itself is searched.
    if (std::filesystem::is_directory(dir / "photos")) dir /= "photos";
    std::vector<std::string> photos;
    std::error_code ec;
    // Passing an error_code makes a missing or unreadable folder yield an empty list instead of an
    // exception. Only .jpg and .JPG files are kept.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() &&
            (e.path().extension() == ".jpg" || e.path().extension() == ".JPG"))
            photos.push_back(e.path().string());
    // Sorting gives a fixed order, so callers that take front() get the same photo on every run.
    std::sort(photos.begin(), photos.end());
    return photos;
}

}  // namespace imaging::bench
