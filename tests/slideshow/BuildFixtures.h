#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/slideshow/SlideShowBuild.h"
#include "imaging/core/Bitmap.h"

namespace buildtest {

// How long any wait of these tests lasts before it counts as a failure: far beyond what the
// slowest machine needs, so that a broken order fails with a message instead of hanging.
inline constexpr std::chrono::seconds kDeadline{60};

// A scratch folder under $TMPDIR (else /tmp), removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// The names in a folder, hidden ones too (not "." and ".."), sorted.
std::vector<std::string> entriesOf(const std::string& folder);

// A picture with distinct corners and a gradient, at the given resolution.
imaging::Bitmap pattern(int width, int height, int dpiX, int dpiY);
void writeJpeg(const std::string& path, const imaging::Bitmap& picture);
// The same picture as a progressive JPEG (libjpeg's default scans), as cameras' editors save it.
void writeProgressiveJpeg(const std::string& path, const imaging::Bitmap& picture);
void writePng(const std::string& path, const imaging::Bitmap& picture);  // pHYs from dpiX/dpiY
void writeTiff(const std::string& path, const imaging::Bitmap& picture);

// The photo set the build tests store, written into a scratch folder of its own:
//   wide.jpg     1030 x 773 JPEG at 110 x 200 dpi
//   turned6.jpg  480 x 320 JPEG with orientation 6 (shown 320 x 480)
//   broken.jpg   no picture at all
//   tall.png     773 x 1030 PNG at 72 dpi
//   square.tif   300 x 300 TIFF at 300 dpi
class BuildPhotos {
public:
    BuildPhotos();
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    ScratchDir dir_{"photos"};
};

// The folders of one build test: the builder's own, holding a player file (`playerBytes`, mode
// 0755), the target's (`root`), a private TMPDIR for the build's temporary file, and the photos.
struct BuildFolders {
    BuildFolders();

    ScratchDir builderDir{"builder"};
    ScratchDir root{"show"};
    ScratchDir tmp{"tmp"};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    BuildPhotos photos;
    const std::string playerBytes = std::string("player\0\x7f", 8) + std::string(5000, 'P');
};

struct StoredPhoto {
    std::string name;
    int width = 0;
    int height = 0;
    int dpiX = 0;
    int dpiY = 0;
    imaging::Bitmap picture;
};

struct SlideShow {
    std::string nameBlock;  // NameBlock's bytes as stored
    std::vector<StoredPhoto> photos;
    std::vector<std::string> problems;  // empty when the file is a sound slide show
};

// Reads a slide show as the player would: the file must begin with `playerBytes`, and the store
// behind them must be well formed, each photo one complete JPEG stream (FF D8 FF .. FF D9) that
// decodes and that the player's start search finds 12 bytes after its read position.
SlideShow readSlideShow(const std::string& path, const std::string& playerBytes);

// A window that answers the build from fields and records what the build showed.
class FakeWindow : public builder::BuildWindow {
public:
    std::string folder;                   // the builder's folder; the player lies here
    std::optional<std::string> target;    // the save dialog's answer; nothing = Cancel
    int modalResult = builder::kModalOk;  // the options dialog's answer
    int itemIndex = 9;                    // "55%"
    std::vector<std::string> selection;
    std::function<void()> duringOptions;  // runs while the options dialog is "open"
    std::function<void()> onProcessMessages;

    std::string newFile;  // the new file beside the target that the last initExe made

    std::vector<std::string> texts;
    std::vector<std::string> messages;
    int processMessagesCount = 0;
    int progressMax = -1;
    int progressPosition = -1;
    bool panelShown = false;
    bool optionsShown = false;

    std::unique_ptr<builder::ReplacingFile> initExe() override;
    int showOptions() override;
    int optionsItemIndex() override { return itemIndex; }
    std::vector<std::string> selectedPhotos() override { return selection; }
    void showProgressPanel() override { panelShown = true; }
    void setProgressText(const std::string& text) override { texts.push_back(text); }
    void setProgressMax(int max) override { progressMax = max; }
    void setProgressPosition(int position) override { progressPosition = position; }
    void processMessages() override;
    // Throws once the build has waited past kDeadline since it last let messages through.
    void processMessagesWhileWaiting() override;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::string builderFolder() override { return folder; }

private:
    std::chrono::steady_clock::time_point waitDeadline_ =
        std::chrono::steady_clock::now() + kDeadline;
};

}  // namespace buildtest
