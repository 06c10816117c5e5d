#include "builder/build/SlideShowBuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "builder/build/BuildRules.h"
#include "builder/build/PhotoPipeline.h"
#include "platform/io/FileStream.h"
#include "platform/io/TempFolder.h"
#include "store/PhotoStore.h"

namespace builder {
namespace {

constexpr uint64_t kStoreLimit = uint64_t(1) << 32;

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Encodes every photo into the temporary file; returns the offset table of N + 1 entries, the
// last being the file's length.
std::vector<uint64_t> encodePhotos(BuildWindow& window, const std::vector<std::string>& photos,
                                   std::optional<int> percent, const std::string& tempPath,
                                   unsigned workers) {
    const int count = int(photos.size());
    platform::FileStream temp(tempPath, platform::FileMode::Create);
    // The photos are private: only their owner may read them while they wait here.
    (void)::fchmod(temp.handle(), 0600);
    window.setProgressPosition(0);
    window.setProgressMax(count);
    StoreProgress progress;
    progress.beforePhoto = [&](size_t i) {
        window.setProgressText(progressText(int(i) + 1, count));
        window.setProgressPosition(int(i) + 1);
        window.processMessages();
    };
    progress.whileWaiting = [&] { window.processMessagesWhileWaiting(); };
    return storePhotosInOrder(photos, percent, workers, temp, progress);  // failed loads store too
}

// Appends the store behind the player copy in `target`.
void writeStore(BuildWindow& window, const std::string& target, const std::string& names,
                const std::vector<uint64_t>& offsets, const std::string& tempPath) {
    platform::FileStream targetStream(target, platform::FileMode::OpenReadWrite);
    const uint64_t storeStart = targetStream.size();
    targetStream.seek(storeStart);

    window.setProgressText("Generating Fianl EXE");
    window.processMessages();

    // Checked before the offsets are cut to their 32-bit words.
    const size_t count = offsets.size() - 1;
    const uint64_t photoDataSize = offsets.back();
    const uint64_t total = storeStart + store::storeSize(names.size(), count, photoDataSize);
    if (total >= kStoreLimit) {
        throw store::StoreError(store::StoreError::Kind::TooLarge,
                                "The slide show would be " + std::to_string(total) +
                                    " bytes long; it must stay below 4 GiB. Select fewer or "
                                    "smaller photos.");
    }
    std::vector<uint32_t> photoOffsets(count);
    for (size_t i = 0; i < count; ++i) photoOffsets[i] = uint32_t(offsets[i]);

    platform::FileStream temp(tempPath, platform::FileMode::OpenRead);
    // The copy of the photos is long: the window repaints as it goes.
    PumpingSource photoData(temp, [&window] { window.processMessagesWhileWaiting(); });
    store::appendStore(targetStream, names, photoOffsets, photoData, photoDataSize);
}

}  // namespace

std::string temporaryFolder(const std::string& builderFolder) {
    const std::string system = platform::privateTempFolder();
    const std::string folder = temporaryFolderFor(system, builderFolder);
    if (folder == system) return folder;  // checked to be private already

    // "Temp" beside the builder: made private like the system one. A folder that cannot be made
    // shows when the temporary file is created in it.
    if (!isFolder(folder)) (void)::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return folder;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::runtime_error("The temporary folder \"" + folder +
                                 "\" is not a folder of this user; it is not used.");
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("The temporary folder \"" + folder +
                                 "\" is open to other users and cannot be closed.");
    return folder;
}

void exePlain(BuildWindow& window, unsigned workers) {
    const std::string target = window.initExe();
    if (target.empty()) return;

    std::optional<int> percent;
    if (window.showOptions() == kModalOk) percent = percentForIndex(window.optionsItemIndex());

    // Collected only now: Ctrl+A may have selected more while the dialogs were open.
    const std::vector<std::string> photos = window.selectedPhotos();

    window.showProgressPanel();
    window.setProgressText("Checking for Temp Dir");
    window.processMessages();

    const std::string tempPath =
        withSeparator(temporaryFolder(window.builderFolder())) + kTempFileName;
    const std::vector<uint64_t> offsets = encodePhotos(window, photos, percent, tempPath, workers);
    writeStore(window, target, nameBlock(photos), offsets, tempPath);

    (void)::unlink(tempPath.c_str());
    window.showMessage("All selected photos are protected and compiled to Slide Show EXE");
}

}  // namespace builder
