#pragma once

#include <memory>
#include <string>
#include <vector>

#include "builder/slideshow/CheckedStream.h"
#include "builder/slideshow/ReplacingFile.h"

namespace builder {

// What the build needs of the main window and its dialogs. The window implements it; tests
// answer it directly.
class BuildWindow {
public:
    virtual ~BuildWindow() = default;

    // The new file beside the target with the player already copied into it, or nothing to end
    // the build at once.
    virtual std::unique_ptr<ReplacingFile> initExe() = 0;
    // Shows the options dialog modally; returns its modal result (1 for OK).
    virtual int showOptions() = 0;
    // The size list's item index, read after OK.
    virtual int optionsItemIndex() = 0;
    // The full paths of the selected photos, as the file system gave them (bytes), in the grid's
    // selection order.
    virtual std::vector<std::string> selectedPhotos() = 0;
    // Centres the progress panel over the window and shows it.
    virtual void showProgressPanel() = 0;
    virtual void setProgressText(const std::string& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;
    // Lets pending window messages through.
    virtual void processMessages() = 0;
    // Lets pending window messages through while the build waits for its workers' next photo
    // or copies the photos into the slide show; called every few milliseconds then.
    virtual void processMessagesWhileWaiting() {}
    // A plain message box; returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // A message box with `text` above a list of `lines` that scrolls when long; returns when the
    // user has closed it. By default one plain box holds both.
    virtual void showListMessage(const std::string& text, const std::vector<std::string>& lines);
    // The builder's own folder (where the "Temp" folder goes when the temporary path is too long).
    virtual std::string builderFolder() = 0;
};

inline constexpr int kModalOk = 1;
inline constexpr const char* kSuccessMessage =
    "All selected photos are protected and compiled to Slide Show EXE";

// The temporary folder of a build (see temporaryFolderFor), created one level deep when missing;
// a failure to create it surfaces when the temporary file is created.
std::string temporaryFolder(const std::string& builderFolder);

// The build: the player copy in a new file beside the target, the size options, every selected
// photo re-encoded as JPEG into a temporary file of its own (made exclusively in the private
// folder and kept open until its photos are copied), then the photo store appended behind the
// player copy, and the new file renamed over the target. A target that is one of the photos is
// refused before anything is written. Errors pass through uncaught, naming the file and the
// system's reason; the target is then as it was, and neither the new file nor the temporary file
// remains. The caller restores the window. A store that would make the slide show reach 4 GiB is
// refused (store::StoreError TooLarge). Photos that could not be read keep their place as the
// failed load leaves them; a message after the success message lists them with those read only
// in part (see PhotoReport). The photos are
// encoded on `workers` threads (0: one per core) and stored in list order, so the file is the
// same whatever their number; the calling thread only writes them and reports progress.
void exePlain(BuildWindow& window, const WriteFault& fault = {}, unsigned workers = 0);

}  // namespace builder
