#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace builder {

// Nearest integer, an exact half to the even neighbour: 2.5 -> 2, 3.5 -> 4, 639.5 -> 640.
int64_t roundHalfEven(long double value);

// The options dialog's size list: item index -> percent, 100 - 5 * index for 0..19 (the list's
// ten items show these percents, "100%" to "55%"). Any other index: no resize.
std::optional<int> percentForIndex(int itemIndex);

struct PhotoSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhotoSize&) const = default;
};

// What the build asks the resampler for: W and H times percent / 100, each rounded half to even;
// the longer side gets its length and the other is given as -1 (derived by the resampler). A
// square goes by its height.
PhotoSize resampleRequest(int width, int height, int percent);

// The size a photo of width x height ends up with at `percent`: the request above with the -1
// side derived as the resampler derives it (fraction dropped, at least 1).
PhotoSize newPhotoSize(int width, int height, int percent);

// The new resolution: dpi x (percent / 100) in extended precision (the quotient rounded to the
// extended format first, then the product), rounded half to even. 110 at 55 -> 60, 190 at 65 ->
// 123.
int newDpi(int dpi, int percent);

// Where the progress panel goes along one axis: (outer size of the window - panel size) / 2,
// rounded half to even. A window 1601 wide and a panel 322 wide give 640.
int panelPosition(int windowOuterSize, int panelSize);

// "a of b" as the progress label shows it.
std::string progressText(int number, int count);

// The part of a path after its last '/'.
std::string fileNameOf(const std::string& path);

// NameBlock of the photo store from the photos' paths as the file system gave them: their file
// names in the system code page, CR LF after each; a byte that does not decode and a control
// character become '?' (platform::encodeNameLines).
std::string nameBlock(const std::vector<std::string>& paths);

// A folder path with one '/' at its end.
std::string withSeparator(const std::string& folder);

// The folder of the temporary file: the user's private temporary folder; when its path has 255
// characters or more, the folder "Temp" in the builder's folder instead. `systemTemp` is the
// private folder with its trailing '/'.
std::string temporaryFolderFor(const std::string& systemTemp, const std::string& builderFolder);

}  // namespace builder
