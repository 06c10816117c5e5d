/*
 * Tests for builder::exePlain as a whole build driven through a FakeWindow. The window supplies
 * the target, the photo selection, the dialog results and hooks that run during the options dialog
 * or at each message pump. It records the messages, status texts, progress and which panels were
 * shown. Finished slide shows are read back with readSlideShow against the player bytes and
 * checked photo by photo. WriteFault callbacks, a file size limit, held files, links and FIFOs
 * force failures. The tests then check that the target keeps its old bytes and that the per-user
 * temporary folder under tmp is left empty.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "BuildFixtures.h"
#include "builder/slideshow/PhotoPipeline.h"
#include "builder/slideshow/SlideShowBuild.h"
#include "platform/io/CodePage.h"
#include "platform/io/FileStream.h"
#include "store/PhotoStore.h"

namespace buildtest {
namespace {

// An error-free build ends with exactly this one message; any other message means a photo failed.
const char* kSuccess = builder::kSuccessMessage;

// Samples the row three quarters of the way down, an eighth in from each side, at 3 bytes per
// pixel. The left sample must have a high first byte and the right one a low first byte, with the
// third byte high in both. A stored picture that was mirrored or turned would swap or shift the
// samples and fail.
bool leftIsRed(const imaging::Bitmap& b) {
    const uint8_t* left = b.row(b.height * 3 / 4) + 3 * (b.width / 8);
    const uint8_t* right = b.row(b.height * 3 / 4) + 3 * (b.width * 7 / 8);
    return left[0] > 170 && left[2] > 150 && right[0] < 80 && right[2] > 150;
}

class SlideShowBuild : public ::testing::Test, protected BuildFolders {
protected:
    // Default case: three photos of different formats and shapes, written to one target.
    void SetUp() override {
        window.target = target;
        window.selection = {photos / "wide.jpg", photos / "square.tif", photos / "tall.png"};
    }

    // The photos of a slide show that must be sound.
    std::vector<StoredPhoto> photosOf(const std::string& path) const {
        // Each problem is reported as a non-fatal failure, and the photos are still returned so
        // the test can keep checking them.
        SlideShow show = readSlideShow(path, playerBytes);
        for (const std::string& problem : show.problems) ADD_FAILURE() << problem;
        return std::move(show.photos);
    }

    std::string tempFolder() const {
        // The per-user folder name carries the uid, so two users never share it.
        return tmp.path() + "/tarnwick-" + std::to_string(::getuid());
    }

    // The build's temporary files: what the private folder holds.
    std::vector<std::string> tempFiles() const { return entriesOf(tempFolder()); }

    // Runs the build and returns its error's text; empty when it ended without one.
    std::string errorOfBuild(const builder::WriteFault& fault = {}) {
        try {
            builder::exePlain(window, fault);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    const std::string target = root / "show.exe";
    // folder is the builder folder with a trailing separator, so tests append "Brindlecast.bin" or
    // "Temp" directly.
    FakeWindow window = [this] {
        FakeWindow w;
        w.folder = builderDir / "";
        return w;
    }();
};

TEST_F(SlideShowBuild, StoresTheSelectionInItsOrderShrunkWithTheNewResolution) {
    bool tempWasPrivate = false;
    // Runs at every message pump while photos are processed. Once a temporary file exists it must
    // be the only entry, start with "data." and be a regular file with mode 0600.
    window.onProcessMessages = [&] {
        const std::vector<std::string> files = tempFiles();
        struct stat st {};
        if (files.size() == 1 && files[0].rfind("data.", 0) == 0 &&
            ::lstat((tempFolder() + "/" + files[0]).c_str(), &st) == 0)
            tempWasPrivate = S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600;
    };
    builder::exePlain(window);

    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Checking for Temp Dir", "1 of 3", "2 of 3",
                                                      "3 of 3", "Generating Fianl EXE"}));
    // One pump per photo plus two more, which matches five status texts for three photos.
    EXPECT_EQ(window.processMessagesCount, 3 + 2);
    EXPECT_EQ(window.progressMax, 3);
    EXPECT_EQ(window.progressPosition, 3);
    EXPECT_TRUE(window.panelShown);
    EXPECT_TRUE(tempWasPrivate);
    EXPECT_TRUE(tempFiles().empty()) << "the temporary file is deleted after success";
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"show.exe"});

    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    struct Expected {
        const char* name;
        int width, height, dpi;
    } expected[] = {
        {"wide.jpg", 566, 424, 60}, {"square.tif", 165, 165, 165}, {"tall.png", 424, 566, 40}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(stored[i].name, expected[i].name);
        EXPECT_EQ(stored[i].width, expected[i].width);
        EXPECT_EQ(stored[i].height, expected[i].height);
        EXPECT_EQ(stored[i].dpiX, expected[i].dpi);
        // Both stored resolutions follow the horizontal one, so wide.jpg's vertical 200 dpi is not
        // kept.
        EXPECT_EQ(stored[i].dpiY, expected[i].dpi);  // from the horizontal resolution
        EXPECT_TRUE(leftIsRed(stored[i].picture));
    }
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(SlideShowBuild, CancelInTheOptionsKeepsEverySizeAndResolution) {
    // 2 is the options dialog's cancel result; the originals keep their pixel sizes and both
    // resolutions, including 110/200.
    window.modalResult = 2;
    builder::exePlain(window);
    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(std::make_tuple(stored[0].width, stored[0].height, stored[0].dpiX, stored[0].dpiY),
              std::make_tuple(1030, 773, 110, 200));
    EXPECT_EQ(std::make_tuple(stored[1].width, stored[1].height, stored[1].dpiX),
              std::make_tuple(300, 300, 300));
    EXPECT_EQ(std::make_tuple(stored[2].width, stored[2].height, stored[2].dpiX),
              std::make_tuple(773, 1030, 72));
}

TEST_F(SlideShowBuild, HundredPercentKeepsThePixelsAndSetsBothResolutionsFromTheHorizontal) {
    window.selection = {photos / "wide.jpg"};
    // A 100 % build and a cancelled one store identical pixels; they differ only in that 100 %
    // copies the horizontal resolution into the vertical one.
    window.itemIndex = 0;  // "100%"
    builder::exePlain(window);
    const std::vector<StoredPhoto> full = photosOf(target);
    window.modalResult = 2;
    builder::exePlain(window);
    const std::vector<StoredPhoto> own = photosOf(target);
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(full[0].width, 1030);
    EXPECT_EQ(full[0].dpiX, 110);
    EXPECT_EQ(full[0].dpiY, 110);
    EXPECT_EQ(own[0].dpiY, 200);
    EXPECT_EQ(full[0].picture.pixels, own[0].picture.pixels);
}

TEST_F(SlideShowBuild, PhotosThatFailToLoadKeepTheirPlaceAndAreListedAfterSuccess) {
    ScratchDir gone{"gone"};
    const std::string vanished = gone / "vanished.jpg";
    writeJpeg(vanished, pattern(64, 48, 72, 72));
    window.selection = {photos / "broken.jpg", photos / "square.tif", vanished};
    // The whole folder is removed while the options dialog is open, after the selection was taken,
    // so the photo fails to load only during the build.
    window.duringOptions = [&] { std::filesystem::remove_all(gone.path()); };  // folder gone
    builder::exePlain(window);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0], kSuccess);
    const std::string& list = window.messages[1];
    // The second message starts with the count, and each failed photo follows on its own line as
    // its path and " (" and its reason. Photos that loaded are not listed.
    EXPECT_EQ(list.rfind("2 photos could not be read; the slide show shows a black picture in the "
                         "place of each:\n" +
                             photos / "broken.jpg (",
                         0),
              0u)
        << list;
    EXPECT_NE(list.find("\n" + vanished + " ("), std::string::npos) << list;
    EXPECT_EQ(list.find("square.tif"), std::string::npos) << list;

    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "broken.jpg");
    // A failed photo still takes its slot with a picture of at least one pixel.
    EXPECT_GE(stored[0].width, 1);
    EXPECT_EQ(stored[1].name, "square.tif");
    EXPECT_EQ(stored[2].name, "vanished.jpg");
}

TEST_F(SlideShowBuild, CancelledSaveDialogEndsAtOnceWithoutAnything) {
    // An empty target stands for a cancelled save dialog; the build stops before any dialog, pump
    // or file.
    window.target.reset();
    builder::exePlain(window);
    EXPECT_FALSE(window.optionsShown);
    EXPECT_FALSE(window.panelShown);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.processMessagesCount, 0);
    EXPECT_TRUE(entriesOf(root.path()).empty());
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(SlideShowBuild, AMissingPlayerIsNamedAndLeavesTheTarget) {
    ::unlink((window.folder + "/Brindlecast.bin").c_str());
    writeAll(target, "older show");
    // The player check comes before the options dialog and leaves an existing target unchanged.
    EXPECT_EQ(errorOfBuild(), "Cannot create the slide show: the player file \"" + window.folder +
                                  "Brindlecast.bin\" is missing. Install the builder again.");
    EXPECT_FALSE(window.optionsShown);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(readAll(target), "older show");
}

TEST_F(SlideShowBuild, TheSelectionIsCollectedAfterTheDialogs) {
    window.selection = {photos / "square.tif"};
    // Replacing the selection during the options dialog changes what is stored, so the selection
    // is read after the dialogs close.
    window.duringOptions = [&] {  // Ctrl+A while the options dialog is open
        window.selection = {photos / "tall.png", photos / "wide.jpg", photos / "square.tif"};
    };
    builder::exePlain(window);
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "tall.png");
}

// Every fault ends the build with an error that names the file and the reason, and leaves an
// existing target byte for byte as it was, no stray file beside it and no temporary file.
TEST_F(SlideShowBuild, AFailedBuildLeavesTheTargetAsItWasAndNothingBehind) {
    // The explicit length 21 keeps the embedded NUL and the 0xff byte: 19 characters of text plus
    // those two.
    const std::string older = std::string("an older slide show\0\xff", 21) + std::string(9000, 'o');
    struct Case {
        const char* what;
        std::function<void()> duringOptions;
        builder::WriteFault fault;
        std::string error;
    };
    // A WriteFault receives the file being written and where the write would end. A nonzero errno
    // fails that write, and 0 lets it through.
    const auto diskFull = [](builder::BuildFile file, uint64_t) {
        return file == builder::BuildFile::Temporary ? ENOSPC : 0;
    };
    // The first photo's stream at "55%": the disk is full from the byte after it on.
    const uint64_t firstPhoto = builder::encodePhoto(window.selection[0], 55).jpeg.size();
    uint64_t tempWritten = 0;  // where the temporary file's last good write ended
    const auto diskFullFromPhoto2 = [&](builder::BuildFile file, uint64_t end) {
        if (file != builder::BuildFile::Temporary) return 0;
        if (end > firstPhoto) return ENOSPC;
        tempWritten = end;
        return 0;
    };
    const auto storeAppendFails = [&](builder::BuildFile file, uint64_t end) {
        // Fails the first write to the slide show that goes past the copied player bytes.
        return file == builder::BuildFile::SlideShow && end > playerBytes.size() ? EIO : 0;
    };
    const auto photoDataFails = [&](builder::BuildFile file, uint64_t end) {
        // Lets the first 1000 bytes after the player through and fails with ENOSPC after that.
        return file == builder::BuildFile::SlideShow && end > playerBytes.size() + 1000 ? ENOSPC
                                                                                        : 0;
    };
    // For temporary-file faults only the prefix is compared, because the file's name is not known
    // in advance.
    const Case cases[] = {
        {"disk full at the first photo", {}, diskFull, "Cannot write file \""},
        {"disk full in the middle", {}, diskFullFromPhoto2, "Cannot write file \""},
        {"write error at the store append",
         {},
         storeAppendFails,
         "Cannot write file \"" + target + "\". Input/output error."},
        {"disk full while the photos are copied behind the index",
         {},
         photoDataFails,
         "Cannot write file \"" + target + "\". No space left on device."},
        {"temporary folder cannot be made",
         [&] {
             // Replaces the temporary folder with a regular file while the options dialog is open.
             std::filesystem::remove_all(tempFolder());
             writeAll(tempFolder(), "a file in the way");
         },
         {},
         "The temporary folder \"" + tempFolder() + "\" is not a folder of this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same older target and a cleared message list, so one case's
        // leftovers cannot hide another's.
        writeAll(target, older);
        tempWritten = 0;
        window.duringOptions = c.duringOptions;
        window.messages.clear();
        const std::string error = errorOfBuild(c.fault);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (std::string(c.what) == "disk full in the middle") {
            EXPECT_EQ(tempWritten, firstPhoto) << "the first photo was written whole";
        }
        EXPECT_TRUE(window.messages.empty());
        EXPECT_EQ(readAll(target), older) << "the target is byte for byte as it was";
        EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"show.exe"});
        struct stat st {};
        // The folder case leaves a file in the folder's place, which is removed so the next case
        // can make the folder again.
        if (::lstat(tempFolder().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            EXPECT_TRUE(tempFiles().empty());
        } else {
            std::filesystem::remove_all(tempFolder());
        }
    }
}

TEST_F(SlideShowBuild, ADiskFullMessageNamesTheFileAndTheReason) {
    // The temporary file's own name is not known beforehand; its folder is.
    const std::string error = errorOfBuild([](builder::BuildFile file, uint64_t) {
        return file == builder::BuildFile::Temporary ? ENOSPC : 0;
    });
    const std::string start = "Cannot write file \"" + tempFolder() + "/data.";
    const std::string end = "\". No space left on device.";
    // The temporary name is "data." plus six characters of its own, so only its length is checked
    // between the fixed parts.
    ASSERT_EQ(error.size(), start.size() + 6 + end.size()) << error;  // six characters of its own
    EXPECT_EQ(error.substr(0, start.size()), start);
    EXPECT_EQ(error.substr(start.size() + 6), end);
}

// A real failure of the system, not an injected one: a file size limit ends the writes.
TEST_F(SlideShowBuild, ARealWriteFailureLeavesTheTargetAsItWas) {
    writeAll(target, "older show");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes write fail with EFBIG instead of ending
    // the process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    window.duringOptions = [&] {
        struct rlimit limit = saved;
        // The limit is set only during the options dialog and is restored right after the build,
        // together with the old signal handler.
        limit.rlim_cur = playerBytes.size() + 2000;  // the player copy fits, the photos do not
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    };
    const std::string error = errorOfBuild();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(error.find(builder::systemReason(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(readAll(target), "older show");
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"show.exe"});
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(SlideShowBuild, ATargetHeldByAnotherStreamIsNamedAndKept) {
    writeAll(target, "a running slide show");
    platform::FileStream holder(target, platform::FileMode::OpenRead);
    // A held target is reported before the options dialog, with the system's EBUSY text.
    EXPECT_EQ(errorOfBuild(),
              "Cannot open file \"" + target + "\". " + builder::systemReason(EBUSY));
    EXPECT_FALSE(window.optionsShown);
    EXPECT_EQ(readAll(target), "a running slide show");
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"show.exe"});
}

// A selected photo cannot be the target, whether named directly, through "." or through a hard
// link. The error always names the photo's own path as selected.
TEST_F(SlideShowBuild, ASelectedPhotoAsTargetIsRefusedBeforeAnythingIsWritten) {
    const std::string photo = photos / "wide.jpg";
    const std::string bytes = readAll(photo);
    const std::string hardLink = photos / "same.exe";
    ASSERT_EQ(::link(photo.c_str(), hardLink.c_str()), 0);
    const std::string dotted = photos.path() + "/./wide.jpg";
    for (const std::string& to : {photo, dotted, hardLink}) {
        SCOPED_TRACE(to);
        window.target = to;
        EXPECT_EQ(errorOfBuild(), "Cannot create the slide show \"" + to +
                                      "\": it is one of the selected photos (\"" + photo +
                                      "\"). Choose another name.");
        EXPECT_FALSE(window.panelShown);
        EXPECT_EQ(readAll(photo), bytes);
        // The photos folder keeps exactly its six entries, so nothing was written beside the
        // photos.
        EXPECT_EQ(entriesOf(photos.path()),
                  (std::vector<std::string>{"broken.jpg", "same.exe", "square.tif", "tall.png",
                                            "turned6.jpg", "wide.jpg"}));
    }
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(SlideShowBuild, AStoreThatWouldReachFourGibibytesIsRefusedBeforeWriting) {
    const uint64_t nearLimit = (uint64_t(1) << 32) - 1000;
    bool grown = false;
    window.duringOptions = [&] {
        // Growing the file being built to 1000 bytes below 2^32 means any further write would pass
        // 4 GiB. The build must refuse with TooLarge instead of writing.
        grown = ::truncate(window.newFile.c_str(), off_t(nearLimit)) == 0;
    };
    try {
        builder::exePlain(window);
        FAIL() << "no error";
    } catch (const store::StoreError& e) {
        EXPECT_EQ(e.kind(), store::StoreError::Kind::TooLarge);
        EXPECT_NE(std::string(e.what()).find("4 GiB"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(grown);
    // The refused file was never moved to the target, and it is gone too.
    EXPECT_TRUE(entriesOf(root.path()).empty()) << "nothing was renamed, nothing is left";
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(SlideShowBuild, ASecondBuildReplacesTheTargetAndFollowsNoPlantedLink) {
    builder::exePlain(window);
    ASSERT_EQ(photosOf(target).size(), 3u);

    // Links planted in the private folder under the names a build could pick are not followed.
    const std::string victim = photos / "victim";
    writeAll(victim, "must stay");
    // Symlinks to victim are planted under names a temporary file could take. The build must not
    // write through them.
    for (const char* name : {"data.tmp", "data.XXXXXX", "data.000000"})
        ASSERT_EQ(::symlink(victim.c_str(), (tempFolder() + "/" + name).c_str()), 0);
    window.selection = {photos / "square.tif"};
    builder::exePlain(window);
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "square.tif");
    EXPECT_EQ(readAll(victim), "must stay");
    // Only the planted links remain, so the build's own temporary file was removed and the links
    // were left alone.
    EXPECT_EQ(tempFiles(), (std::vector<std::string>{"data.000000", "data.XXXXXX", "data.tmp"}));
}

// Two builds of one user at once, each with its own temporary file: the second runs whole while
// the first is between its photos.
TEST_F(SlideShowBuild, TwoBuildsAtOnceBothSucceedWithTheirOwnPhotos) {
    FakeWindow second;
    second.folder = window.folder;
    second.target = root / "second.exe";
    // The second build keeps original sizes, so its photo is stored at 773×1030.
    second.modalResult = 2;
    second.selection = {photos / "tall.png"};
    window.selection = {photos / "wide.jpg", photos / "square.tif"};
    std::vector<std::string> tempsDuringSecond;
    // Seen from inside the second build, two temporary files exist: the first build's unfinished
    // one and the second's own.
    second.onProcessMessages = [&] { tempsDuringSecond = tempFiles(); };
    int calls = 0;
    window.onProcessMessages = [&] {
        if (++calls == 3) builder::exePlain(second);  // between photo 1 and photo 2
    };
    builder::exePlain(window);

    EXPECT_EQ(tempsDuringSecond.size(), 2u) << "each build has a temporary file of its own";
    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    EXPECT_EQ(second.messages, std::vector<std::string>{kSuccess});
    const std::vector<StoredPhoto> first = photosOf(target);
    const std::vector<StoredPhoto> other = photosOf(second.target.value());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "wide.jpg");
    EXPECT_EQ(first[1].name, "square.tif");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].name, "tall.png");
    EXPECT_EQ(std::make_pair(other[0].width, other[0].height), std::make_pair(773, 1030));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(SlideShowBuild, ALongTemporaryPathMovesTheFileIntoTempBesideTheBuilder) {
    std::string deep = tmp.path();
    // Adds 27-character segments until the path plus "/tarnwick-0/" reaches 260 characters. At
    // that length the build moves its temporary file into "Temp" in the builder folder.
    while (deep.size() + std::string("/tarnwick-0/").size() < 260)
        deep += "/abcdefghijklmnopqrstuvwxyz";
    std::filesystem::create_directories(deep);
    ScopedEnv longTmp("TMPDIR", deep);
    const std::string besides = window.folder + "Temp";
    bool seenThere = false;
    // The file found there must give no access to group or others.
    window.onProcessMessages = [&] {
        const std::vector<std::string> files = entriesOf(besides);
        struct stat st {};
        if (files.size() == 1 && ::stat((besides + "/" + files[0]).c_str(), &st) == 0)
            seenThere = (st.st_mode & 077) == 0;
    };
    for (const char* run : {"made when missing", "closed when left open to others"}) {
        SCOPED_TRACE(run);
        seenThere = false;
        builder::exePlain(window);
        EXPECT_TRUE(seenThere);
        struct stat st {};
        ASSERT_EQ(::stat(besides.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(entriesOf(besides).empty());
        EXPECT_EQ(photosOf(target).size(), 3u);
        ::chmod(besides.c_str(), 0777);
    }
}

}  // namespace
// A FIFO put in a selected photo's place after the listing: the build opens it without waiting
// for a writer and stores it as any photo that failed to load.
TEST_F(SlideShowBuild, AFifoInAPhotosPlaceEndsAsAFailedLoad) {
    // The FIFO fails as "Not a regular file" and is stored as a 1×1 picture in its slot, ahead of
    // the photo that loads normally.
    ASSERT_EQ(::mkfifo((photos / "swapped.jpg").c_str(), 0600), 0);
    window.selection = {photos / "swapped.jpg", photos / "square.tif"};
    builder::exePlain(window);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0], kSuccess);
    EXPECT_NE(window.messages[1].find(photos / "swapped.jpg (Not a regular file"),
              std::string::npos)
        << window.messages[1];
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "swapped.jpg");
    EXPECT_EQ(stored[0].width, 1);
    EXPECT_EQ(stored[0].height, 1);
    EXPECT_EQ(stored[1].name, "square.tif");
    EXPECT_GT(stored[1].width, 1);
}

}  // namespace buildtest

namespace buildtest {
namespace {

// Names as the file system gives them: each photo is stored with its pixels, under a name that
// makes one line of the code page, and the player reads back one name per photo.
TEST_F(SlideShowBuild, EveryFileNameIsStoredAsOneLineOfTheCodePage) {
    // Expected bytes assume a UTF-8 code page; other locales would replace different bytes.
    if (!platform::isUtf8CodePage(platform::systemCodePage()))
        GTEST_SKIP() << "the expected bytes are those of a UTF-8 or C locale";
    // 251 'x's plus ".jpg" make 255 bytes; such a name is kept in full.
    const std::string longName = std::string(251, 'x') + ".jpg";
    const struct {
        std::string onDisk;
        std::string stored;
    } names[] = {
        {"plain.jpg", "plain.jpg"},
        {"with blanks .jpg", "with blanks .jpg"},
        {"a&b.jpg", "a&b.jpg"},
        {"100%.jpg", "100%.jpg"},
        {"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},  // UTF-8: kept
        {"caf\xE9.jpg", "caf?.jpg"},             // Latin-1 byte from an old disk
        {"bad\xC3\x28.jpg", "bad?(.jpg"},        // a cut sequence
        {"\xFF\xFE.jpg", "??.jpg"},
        {"cr\r.jpg", "cr?.jpg"},
        {"lf\n.jpg", "lf?.jpg"},
        {"tab\t.jpg", "tab?.jpg"},
        {"c1\xC2\x85.jpg", "c1?.jpg"},  // NEL, a control character too
        {longName, longName},
    };
    window.selection.clear();
    // The block starts with a fixed three-byte prefix, then each stored name followed by CR LF.
    std::string expectedBlock = "\xEF\xBB\xBF";
    for (const auto& n : names) {
        writeJpeg(photos / n.onDisk, pattern(64, 48, 72, 72));
        window.selection.push_back(photos / n.onDisk);
        expectedBlock += n.stored + "\r\n";
    }
    // Cancelling the options keeps every photo at 64 pixels wide, which the loop checks.
    window.modalResult = 2;
    builder::exePlain(window);

    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess}) << "no photo was lost";
    const SlideShow show = readSlideShow(target, playerBytes);
    EXPECT_TRUE(show.problems.empty()) << show.problems.front();
    EXPECT_EQ(show.nameBlock, expectedBlock);
    ASSERT_EQ(show.photos.size(), std::size(names));
    for (size_t i = 0; i < show.photos.size(); ++i) {
        SCOPED_TRACE(names[i].stored);
        EXPECT_EQ(show.photos[i].name, names[i].stored);
        EXPECT_EQ(show.photos[i].width, 64);
        EXPECT_TRUE(leftIsRed(show.photos[i].picture));
    }
}

}  // namespace
}  // namespace buildtest
