/*
 * Rules of the build: rounding, resize percents, photo sizes and resolutions, panel placement,
 * progress labels and path pieces. Each rounding goes through roundHalfEven on long double, so a
 * value exactly halfway between two integers goes to the even one.
 */
#include "builder/slideshow/BuildRules.h"

#include <cmath>

#include "imaging/core/Resample.h"
#include "platform/io/CodePage.h"

namespace builder {

int64_t roundHalfEven(long double value) {
    const long double floor = std::floor(value);
    const long double fraction = value - floor;  // exact: both lie in the same binade or below
    auto result = int64_t(floor);
    // floor rounds toward minus infinity: -2.5 has floor -3 and fraction 0.5, and -3 is odd, so
    // the result is -2.
    if (fraction > 0.5L || (fraction == 0.5L && result % 2 != 0)) ++result;
    return result;
}

std::optional<int> percentForIndex(int itemIndex) {
    // Index 0 gives 100 and 19 gives 5; -1, as when nothing is selected, and 20 or more give no
    // resize.
    if (itemIndex < 0 || itemIndex > 19) return std::nullopt;
    return 100 - 5 * itemIndex;
}

PhotoSize resampleRequest(int width, int height, int percent) {
    // The integer product divided in floating point; its halves are exact.
    const auto scaled = [percent](int side) {
        return int(roundHalfEven((long double)(int64_t(side) * percent) / 100));
    };
    // A 4000 x 3000 photo at 55 percent: 220000 / 100 gives a width of 2200, and the height is -1.
    if (width > height) return {scaled(width), -1};
    return {-1, scaled(height)};
}

PhotoSize newPhotoSize(int width, int height, int percent) {
    const PhotoSize request = resampleRequest(width, height, percent);
    const imaging::Size size = imaging::resampleSize(width, height, request.width, request.height);
    return {size.width, size.height};
}

int newDpi(int dpi, int percent) {
    // The x87 extended format on x86-64: the quotient is rounded to it before the product.
    const long double factor = (long double)percent / 100.0L;
    const long double product = (long double)dpi * factor;
    return int(roundHalfEven(product));
}

int panelPosition(int windowOuterSize, int panelSize) {
    // Example: a window 1603 wide and a panel 322 wide give 1281 / 2 = 640.5, which rounds to the
    // even 640.
    return int(roundHalfEven((long double)(windowOuterSize - panelSize) / 2));
}

std::string progressText(int number, int count) {
    return std::to_string(number) + " of " + std::to_string(count);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string nameBlock(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) names.push_back(fileNameOf(path));
    return platform::encodeNameLines(names);
}

std::string withSeparator(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + '/';
}

std::string temporaryFolderFor(const std::string& systemTemp, const std::string& builderFolder) {
    // A system path of 255 characters or more gives "Temp" beside the builder, with no trailing
    // '/'.
    if (systemTemp.size() >= 255) return withSeparator(builderFolder) + "Temp";
    return systemTemp;
}

}  // namespace builder
