/*
 * Runs builder::exePlain end to end against a FakeWindow, three real photo files and a small fake
 * player, then reads the target back with readSlideShow. The build asks for the target, copies the
 * player to it and shows the options. It then collects the selection and encodes each photo into a
 * private temporary file under TMPDIR while reporting progress, and finally appends the store to
 * the target. The tests cover scaled and unscaled results, failed loads, cancelled dialogs, a
 * missing player, faults injected while the options are open, the 4 GiB limit and where the
 * temporary file goes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BuildFixtures.h"
#include "builder/build/SlideShowBuild.h"
#include "platform/io/FileStream.h"
#include "store/PhotoStore.h"

namespace buildtest {
namespace {

const char* kSuccess = "All selected photos are protected and compiled to Slide Show EXE";

// Samples one pixel at 1/8 and one at 7/8 of the width, three quarters of the way down, reading
// three bytes per pixel. The channel tests tell the two sides apart, so a mirrored or wrongly
// turned picture fails. For a picture 566 pixels wide, the samples sit at x = 70 and x = 495.
bool leftIsRed(const imaging::Bitmap& b) {
    const uint8_t* left = b.row(b.height * 3 / 4) + 3 * (b.width / 8);
    const uint8_t* right = b.row(b.height * 3 / 4) + 3 * (b.width * 7 / 8);
    return left[0] > 170 && left[2] > 150 && right[0] < 80 && right[2] > 150;
}

class SlideShowBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(tmp.path().c_str(), 0700);
        writeAll(window.folder + "/Brindlecast.bin", playerBytes);
        ::chmod((window.folder + "/Brindlecast.bin").c_str(), 0755);
        window.target = target;
        // pattern takes width, height and the two resolutions, which the cancelled-options test
        // reads back unchanged. The selection is not in name order, so the stored order shows that
        // it follows the selection.
        writeJpeg(photos / "b.jpg", pattern(1030, 773, 110, 200));
        writePng(photos / "a.png", pattern(773, 1030, 72, 72));
        writeTiff(photos / "c.tif", pattern(300, 300, 300, 300));
        window.selection = {photos / "b.jpg", photos / "c.tif", photos / "a.png"};
    }

    // The photos of a slide show that must be sound.
    std::vector<StoredPhoto> photosOf(const std::string& path) const {
        // Any problem readSlideShow reports becomes a test failure, but the photos are still
        // returned.
        SlideShow show = readSlideShow(path, playerBytes);
        for (const std::string& problem : show.problems) ADD_FAILURE() << problem;
        return std::move(show.photos);
    }

    std::string tempFile() const {
        // The temporary file sits in a per-user folder under TMPDIR, named with the user id.
        return tmp.path() + "/tarnwick-" + std::to_string(::getuid()) + "/data.tmp";
    }

    ScratchDir root{"show"};
    ScratchDir tmp{"tmp"};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    ScratchDir photos{"photos"};
    const std::string playerBytes = std::string("player\0\x7f", 8) + std::string(5000, 'P');
    const std::string target = root / "show.exe";
    FakeWindow window = [this] {
        FakeWindow w;
        // The trailing slash is kept, so folder plus a name forms a path. The player path and the
        // Temp path below rely on this.
        w.folder = root / "";
        return w;
    }();
};

TEST_F(SlideShowBuild, StoresTheSelectionInItsOrderShrunkWithTheNewResolution) {
    bool tempWasPrivate = false;
    // The hook runs while the build lets messages through, which is when the temporary file
    // exists. It records whether group and others have no access to it.
    window.onProcessMessages = [&] {
        struct stat st {};
        if (::stat(tempFile().c_str(), &st) == 0) tempWasPrivate = (st.st_mode & 077) == 0;
    };
    builder::exePlain(window);

    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Checking for Temp Dir", "1 of 3", "2 of 3",
                                                      "3 of 3", "Generating Fianl EXE"}));
    // One pass per photo, plus two more: one after the temporary-folder check and one after the
    // final write.
    EXPECT_EQ(window.processMessagesCount, 3 + 2);
    EXPECT_EQ(window.progressMax, 3);
    EXPECT_EQ(window.progressPosition, 3);
    EXPECT_TRUE(window.panelShown);
    EXPECT_TRUE(tempWasPrivate);
    EXPECT_FALSE(exists(tempFile())) << "the temporary file is deleted after success";

    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    struct Expected {
        const char* name;
        int width, height, dpi;
    } expected[] = {{"b.jpg", 566, 424, 60}, {"c.tif", 165, 165, 165}, {"a.png", 424, 566, 40}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(stored[i].name, expected[i].name);
        EXPECT_EQ(stored[i].width, expected[i].width);
        EXPECT_EQ(stored[i].height, expected[i].height);
        EXPECT_EQ(stored[i].dpiX, expected[i].dpi);
        EXPECT_EQ(stored[i].dpiY, expected[i].dpi);  // from the horizontal resolution
        EXPECT_TRUE(leftIsRed(stored[i].picture));
    }
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(SlideShowBuild, CancelInTheOptionsKeepsEverySizeAndResolution) {
    // A modal result of 2 cancels the options, so the pictures keep their own sizes and both
    // resolutions, including b.jpg's vertical 200.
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
    window.selection = {photos / "b.jpg"};
    window.itemIndex = 0;  // "50%" means 100 percent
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
    // The 100 percent build changes only the vertical resolution; its pixels match the untouched
    // ones exactly.
    EXPECT_EQ(full[0].picture.pixels, own[0].picture.pixels);
}

TEST_F(SlideShowBuild, APhotoThatFailsToLoadKeepsItsPlaceAsAValidJpeg) {
    writeAll(photos / "broken.jpg", "this is no picture at all");
    window.selection = {photos / "broken.jpg", photos / "c.tif"};
    builder::exePlain(window);
    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "broken.jpg");
    // The failed file keeps its name and its place, with a picture of at least one pixel.
    EXPECT_GE(stored[0].width, 1);
    EXPECT_EQ(stored[1].name, "c.tif");
}

TEST_F(SlideShowBuild, CancelledSaveDialogEndsAtOnceWithoutAnything) {
    // An empty target stands for a cancelled save dialog: nothing runs after it, not even the
    // options.
    window.target.reset();
    builder::exePlain(window);
    EXPECT_FALSE(window.optionsShown);
    EXPECT_FALSE(window.panelShown);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.processMessagesCount, 0);
    EXPECT_FALSE(exists(target));
    EXPECT_FALSE(exists(tempFile()));
}

TEST_F(SlideShowBuild, MissingPlayerEndsAtOnceAndLeavesTheTarget) {
    ::unlink((window.folder + "/Brindlecast.bin").c_str());
    writeAll(target, "older show");
    builder::exePlain(window);
    EXPECT_FALSE(window.optionsShown);
    // With no player the build stops before the options, shows no message and leaves the older
    // target as it was.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(readAll(target), "older show");
}

TEST_F(SlideShowBuild, TheSelectionIsCollectedAfterTheDialogs) {
    window.selection = {photos / "c.tif"};
    window.duringOptions = [&] {  // Ctrl+A while the options dialog is open
        window.selection = {photos / "a.png", photos / "b.jpg", photos / "c.tif"};
    };
    builder::exePlain(window);
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 3u);
    // a.png coming first shows that the selection changed during the options is the one stored.
    EXPECT_EQ(stored[0].name, "a.png");
}

// Each fault ends the build with an error, leaving what the failure table says.
TEST_F(SlideShowBuild, ErrorsLeaveThePlayerCopyAndTheTemporaryFile) {
    // fault runs while the options are open. holder lets a case keep a stream open until after the
    // build, and tempLeft says whether the temporary file must remain with data in it.
    struct Case {
        const char* what;
        std::function<void(std::optional<platform::FileStream>& holder)> fault;
        std::string error;  // the start of the error's text
        bool tempLeft;
    };
    const std::string tempFolder = tmp.path() + "/tarnwick-" + std::to_string(::getuid());
    const Case cases[] = {
        {"temporary file cannot be created", [&](auto&) { ::mkdir(tempFile().c_str(), 0700); },
         "Cannot create file \"" + tempFile() + "\"", false},
        {"temporary folder cannot be made",
         [&](auto&) {
             ::rmdir(tempFolder.c_str());
             // The temporary folder is replaced by a plain file, so the build finds no folder of
             // its own there.
             writeAll(tempFolder, "a file in the way");
         },
         "The temporary folder \"" + tempFolder + "\" is not a folder of this user", false},
        {"target held open by another stream",
         [&](auto& holder) { holder.emplace(target, platform::FileMode::OpenRead); },
         "Cannot open file \"" + target + "\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Each case starts from a fresh private temporary folder, since the previous case may have
        // removed it or left a file in it.
        std::filesystem::remove_all(tempFolder, ignored);
        ::mkdir(tempFolder.c_str(), 0700);
        std::optional<platform::FileStream> holder;
        window.duringOptions = [&] { c.fault(holder); };
        window.messages.clear();
        try {
            builder::exePlain(window);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        // The stream is closed before the target is read back.
        holder.reset();
        EXPECT_TRUE(window.messages.empty());
        // The player copy is made before the options, so it remains whatever fails later, with
        // nothing appended to it.
        EXPECT_EQ(readAll(target), playerBytes) << "the target holds the player copy alone";
        if (c.tempLeft) {
            EXPECT_GT(readAll(tempFile()).size(), 1000u);
        }
        std::filesystem::remove_all(tempFolder, ignored);
    }
}

TEST_F(SlideShowBuild, AStoreThatWouldReachFourGibibytesIsRefusedBeforeWriting) {
    const uint64_t nearLimit = (uint64_t(1) << 32) - 1000;
    // Growing the target to 1000 bytes short of 2^32 during the options makes any store push it to
    // 4 GiB or more.
    window.duringOptions = [&] { ASSERT_EQ(::truncate(target.c_str(), off_t(nearLimit)), 0); };
    try {
        builder::exePlain(window);
        FAIL() << "no error";
    } catch (const store::StoreError& e) {
        EXPECT_EQ(e.kind(), store::StoreError::Kind::TooLarge);
        EXPECT_NE(std::string(e.what()).find("4 GiB"), std::string::npos) << e.what();
    }
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(uint64_t(st.st_size), nearLimit) << "nothing was appended";
    // This error leaves the temporary file in place.
    EXPECT_TRUE(exists(tempFile()));
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(SlideShowBuild, ASecondBuildOverwritesTheTemporaryFileAndTheTarget) {
    builder::exePlain(window);
    ASSERT_EQ(photosOf(target).size(), 3u);

    // A failed build's leftover, larger than anything this build writes.
    writeAll(tempFile(), std::string(3'000'000, 'x'));
    window.selection = {photos / "c.tif"};
    builder::exePlain(window);
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 1u);
    // The 3,000,000-byte leftover was overwritten rather than appended to, and it is deleted after
    // success. The target holds only the new single photo.
    EXPECT_EQ(stored[0].name, "c.tif");
    EXPECT_FALSE(exists(tempFile()));
}

TEST_F(SlideShowBuild, ALongTemporaryPathMovesTheFileIntoTempBesideTheBuilder) {
    std::string deep = tmp.path();
    // Adds 27-character pieces until the temporary path would reach 260 characters. At that length
    // the build uses a Temp folder beside the builder instead.
    while (deep.size() + std::string("/tarnwick-0/").size() < 260)
        deep += "/abcdefghijklmnopqrstuvwxyz";
    std::filesystem::create_directories(deep);
    ScopedEnv longTmp("TMPDIR", deep);
    const std::string besides = window.folder + "Temp";
    bool seenThere = false;
    window.onProcessMessages = [&] {
        struct stat st {};
        if (::stat((besides + "/data.tmp").c_str(), &st) == 0) seenThere = (st.st_mode & 077) == 0;
    };
    // The second run finds Temp left at 0777 by the chmod at the end of the first run, and the
    // build sets it back to 0700.
    for (const char* run : {"made when missing", "closed when left open to others"}) {
        SCOPED_TRACE(run);
        seenThere = false;
        builder::exePlain(window);
        EXPECT_TRUE(seenThere);
        struct stat st {};
        ASSERT_EQ(::stat(besides.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(exists(besides + "/data.tmp"));
        EXPECT_EQ(photosOf(target).size(), 3u);
        ::chmod(besides.c_str(), 0777);
    }
}

}  // namespace
// A FIFO put in a selected photo's place after the listing: the build opens it without waiting
// for a writer and stores it as any photo that failed to load.
TEST_F(SlideShowBuild, AFifoInAPhotosPlaceEndsAsAFailedLoad) {
    // A FIFO with no writer: opening it for reading in the usual blocking way would hang the
    // build.
    ASSERT_EQ(::mkfifo((photos / "swapped.jpg").c_str(), 0600), 0);
    window.selection = {photos / "swapped.jpg", photos / "c.tif"};
    builder::exePlain(window);
    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
    const std::vector<StoredPhoto> stored = photosOf(target);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "swapped.jpg");
    // A failed load is stored as a 1x1 picture under the file's name.
    EXPECT_EQ(stored[0].width, 1);
    EXPECT_EQ(stored[0].height, 1);
    EXPECT_EQ(stored[1].name, "c.tif");
    EXPECT_GT(stored[1].width, 1);
}

}  // namespace buildtest
