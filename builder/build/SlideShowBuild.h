#pragma once

#include <string>
#include <vector>

namespace builder {

// What the build needs of the main window and its dialogs. The window implements it; tests
// answer it directly.
class BuildWindow {
public:
    virtual ~BuildWindow() = default;

    // The target with the player already copied into it, or empty to end the build at once.
    virtual std::string initExe() = 0;
    // Shows the options dialog modally; returns its modal result (1 for OK).
    virtual int showOptions() = 0;
    // The size list's item index, read after OK.
    virtual int optionsItemIndex() = 0;
    // The full paths of the selected photos, in the grid's selection order.
    virtual std::vector<std::string> selectedPhotos() = 0;
    // Centres the progress panel over the window and shows it.
    virtual void showProgressPanel() = 0;
    virtual void setProgressText(const std::string& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;
    // Lets pending window messages through.
    virtual void processMessages() = 0;
    // Lets pending window messages through while the build waits for its workers' next photo;
    // called every few milliseconds then.
    virtual void processMessagesWhileWaiting() {}
    // A plain message box; returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // The builder's own folder (where the "Temp" folder goes when the temporary path is too long).
    virtual std::string builderFolder() = 0;
};

inline constexpr int kModalOk = 1;
inline constexpr const char* kTempFileName = "data.tmp";

// The temporary folder of a build (see temporaryFolderFor), created one level deep when missing;
// a failure to create it surfaces when the temporary file is created.
std::string temporaryFolder(const std::string& builderFolder);

// The build: the target with the player copy, the size options, every selected photo re-encoded
// as JPEG into the temporary file, then the photo store appended behind the player copy. Errors
// pass through uncaught and leave the temporary file behind; the caller restores the window.
// A store that would make the slide show reach 4 GiB is refused (store::StoreError TooLarge)
// before anything is appended.
// The photos are encoded on `workers` threads (0: one per core) and stored in list order, so the
// file is the same whatever their number; the calling thread only writes and reports progress.
void exePlain(BuildWindow& window, unsigned workers = 0);

}  // namespace builder
