#include "builder/slideshow/SlideShowBuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "builder/slideshow/BuildRules.h"
#include "builder/slideshow/PhotoPipeline.h"
#include "builder/slideshow/PhotoReport.h"
#include "builder/slideshow/PlayerCopy.h"
#include "platform/io/CodePage.h"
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

// The temporary file of one build: a name of its own in `folder`, made exclusively, open until
// the build ends and removed then, on every path.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) {
        try {
            stream_ = std::make_unique<platform::FileStream>(withSeparator(folder) + "data.XXXXXX",
                                                             platform::FileMode::CreateUnique);
        } catch (const platform::StreamError& e) {
            throw std::runtime_error(
                fileError("Cannot create a temporary file in", folder, e.error()));
        }
    }
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    platform::FileStream& stream() { return *stream_; }
    // Unlinks and closes the file: giving back a large file's blocks can take a while.
    void remove() {
        if (!stream_) return;
        ::unlink(stream_->path().c_str());
        stream_.reset();
    }

private:
    std::unique_ptr<platform::FileStream> stream_;
};

// Encodes every photo into the temporary file; returns the offset table of N + 1 entries, the
// last being the file's length. Photos not read in full are added to `report`.
std::vector<uint64_t> encodePhotos(BuildWindow& window, const std::vector<std::string>& photos,
                                   std::optional<int> percent, CheckedStream& temp,
                                   PhotoReport& report, unsigned workers) {
    const int count = int(photos.size());
    window.setProgressPosition(0);
    window.setProgressMax(count);
    StoreProgress progress;
    progress.beforePhoto = [&](size_t i) {
        window.setProgressText(progressText(int(i) + 1, count));
        window.setProgressPosition(int(i) + 1);
        window.processMessages();
    };
    progress.whileWaiting = [&] { window.processMessagesWhileWaiting(); };
    // A failed load still stores what it left in the bitmap.
    progress.stored = [&](size_t i, const imaging::LoadResult& loaded) {
        report.add(photos[i], loaded);
    };
    return storePhotosInOrder(photos, percent, workers, temp, progress);
}

// Appends the store behind the player copy in `target`, copying the photos from `temp`.
void writeStore(BuildWindow& window, CheckedStream& target, const std::string& names,
                const std::vector<uint64_t>& offsets, CheckedStream& temp) {
    const uint64_t storeStart = target.size();
    target.seek(storeStart);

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

    temp.seek(0);  // read back through the handle that wrote it
    // The copy of the photos is long: the window repaints as it goes.
    PumpingSource photoData(temp, [&window] { window.processMessagesWhileWaiting(); });
    store::appendStore(target, names, photoOffsets, photoData, photoDataSize);
}

// A target that is one of the photos would destroy it: refused before anything is written.
void refuseSourceAsTarget(const ReplacingFile& target, const std::vector<std::string>& photos) {
    for (const std::string& photo : photos) {
        struct stat st {};
        const bool same = sameFile(photo, target.target()) || sameFile(photo, target.replaced()) ||
                          (::stat(photo.c_str(), &st) == 0 && target.isFile(st.st_dev, st.st_ino));
        if (same) {
            throw std::runtime_error("Cannot create the slide show \"" +
                                     platform::displayText(target.target()) +
                                     "\": it is one of the selected photos (\"" +
                                     platform::displayText(photo) + "\"). Choose another name.");
        }
    }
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

void BuildWindow::showListMessage(const std::string& text, const std::vector<std::string>& lines) {
    std::string all = text;
    for (const std::string& line : lines) all += "\n" + line;
    showMessage(all);
}

void exePlain(BuildWindow& window, const WriteFault& fault, unsigned workers) {
    const std::unique_ptr<ReplacingFile> target = window.initExe();
    if (!target) return;

    std::optional<int> percent;
    if (window.showOptions() == kModalOk) percent = percentForIndex(window.optionsItemIndex());

    // Collected only now: Ctrl+A may have selected more while the dialogs were open.
    const std::vector<std::string> photos = window.selectedPhotos();
    refuseSourceAsTarget(*target, photos);

    window.showProgressPanel();
    window.setProgressText("Checking for Temp Dir");
    window.processMessages();

    PhotoReport report;
    {
        TemporaryFile tempFile(temporaryFolder(window.builderFolder()));
        CheckedStream temp(tempFile.stream(), BuildFile::Temporary, tempFile.stream().path(),
                           fault);
        CheckedStream show(target->stream(), BuildFile::SlideShow, target->target(), fault);
        const std::vector<uint64_t> offsets =
            encodePhotos(window, photos, percent, temp, report, workers);
        writeStore(window, show, nameBlock(photos), offsets, temp);
        // The flush to the disk can be long: the window repaints meanwhile.
        runWhileWaiting(
            [&target, &tempFile] {
                target->commit();
                tempFile.remove();
            },
            [&window] { window.processMessagesWhileWaiting(); });
    }
    window.showMessage(kSuccessMessage);
    if (!report.empty()) window.showListMessage(report.heading(), report.lines());
}

}  // namespace builder
