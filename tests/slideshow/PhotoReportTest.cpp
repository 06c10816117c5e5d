// The message that follows a build's success: the photos not read in full, each path once, with
// our own reason, and those read only in part named as such.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BuildFixtures.h"
#include "builder/slideshow/PhotoReport.h"
#include "builder/slideshow/SlideShowBuild.h"
#include "platform/io/CodePage.h"

namespace buildtest {
namespace {

imaging::LoadResult failed(const std::string& message) {
    imaging::LoadResult r;
    r.message = message;
    return r;
}

imaging::LoadResult partial(const std::string& message) {
    imaging::LoadResult r = failed(message);
    r.ok = true;
    return r;
}

struct ReasonCase {
    const char* what;
    std::string message;
    std::string reason;
};

TEST(PhotoReason, OurOwnWordsWithoutThePathOrTheLibrarysSourceLine) {
    const std::string path = "/photos/Big Cat.tif";
    const std::vector<ReasonCase> cases = {
        {"ImageMagick's empty quote and source line",
         "cache resources exhausted `' @ error/cache.c/OpenPixelCache/4246",
         "cache resources exhausted"},
        {"ImageMagick's quote of the path",
         "improper image header `" + path + "' @ error/tga.c/ReadTGAImage/238",
         "improper image header"},
        {"a warning's source line", "Bogus input colorspace `x.tif' @ warning/tiff.c/f/12",
         "Bogus input colorspace `x.tif'"},
        {"a quote that says something stays",
         "no decode delegate for this image format `TGA' @ error/constitute.c/ReadImage/741",
         "no decode delegate for this image format `TGA'"},
        {"the path in quotes", "Cannot open file \"" + path + "\". No such file or directory",
         "Cannot open file. No such file or directory"},
        {"the path after a colon", "File too large for a photo: " + path,
         "File too large for a photo"},
        {"the library's clear words stay", "Not a JPEG file: starts with 0x89 0x50",
         "Not a JPEG file: starts with 0x89 0x50"},
        {"only the first line", "Unsupported raw output\nsecond line", "Unsupported raw output"},
        {"nothing", "", "Cannot read the picture"},
        {"nothing but the path", path, "Cannot read the picture"},
        {"a control character", std::string("bad\tname"), "bad?name"},
    };
    for (const ReasonCase& c : cases)
        EXPECT_EQ(builder::photoReason(c.message, path), c.reason) << c.what;
    // An empty path erases nothing.
    EXPECT_EQ(builder::photoReason("Empty \"\" name", ""), "Empty \"\" name");
}

TEST(PhotoReport, ListsEachPathOnceAndTellsAPartReadFromAFailure) {
    builder::PhotoReport report;
    report.add("/p/ok.jpg", partial(""));  // a clean load: not listed
    EXPECT_TRUE(report.empty());
    report.add("/p/gone.jpg",
               failed("Cannot open file \"/p/gone.jpg\". No such file or directory"));
    report.add("/p/cut.jpg", partial("JPEG data damaged or incomplete"));
    report.add("/p/gone.jpg", failed("again"));  // the same path: listed once
    report.add("/p/two\nlines.png", failed("Unknown file format"));
    EXPECT_EQ(report.unreadCount(), 2);
    EXPECT_EQ(report.partialCount(), 1);
    EXPECT_EQ(report.lines(), (std::vector<std::string>{
                                  "/p/gone.jpg (Cannot open file. No such file or directory)",
                                  "/p/cut.jpg (read only in part: JPEG data damaged or incomplete)",
                                  "/p/two?lines.png (Unknown file format)"}));
}

TEST(PhotoReport, HeadingSaysWhatTheSlideShowHoldsForEachKind) {
    struct Case {
        int unread, partial;
        std::string heading;
    };
    const std::vector<Case> cases = {
        {1, 0, "1 photo could not be read; the slide show shows a black picture in its place:"},
        {3, 0,
         "3 photos could not be read; the slide show shows a black picture in the place of "
         "each:"},
        {0, 1, "1 photo was read only in part; the slide show shows what could be read of it:"},
        {0, 2, "2 photos were read only in part; the slide show shows what could be read of each:"},
        {2, 1,
         "2 photos could not be read; the slide show shows a black picture in the place of "
         "each.\n1 photo was read only in part; the slide show shows what could be read of it."},
    };
    for (const Case& c : cases) {
        builder::PhotoReport report;
        for (int i = 0; i < c.unread; ++i) report.add("/u" + std::to_string(i), failed("x"));
        for (int i = 0; i < c.partial; ++i) report.add("/p" + std::to_string(i), partial("y"));
        EXPECT_EQ(report.heading(), c.heading) << c.unread << " " << c.partial;
        EXPECT_EQ(report.lines().size(), size_t(c.unread + c.partial));
    }
}

TEST(PhotoReport, ANameThatDoesNotDecodeShowsTheReplacementCharacter) {
    if (!platform::isUtf8CodePage(platform::systemCodePage())) GTEST_SKIP() << "not UTF-8";
    builder::PhotoReport report;
    report.add("/p/caf\xE9.jpg", failed(""));
    EXPECT_EQ(report.lines(),
              std::vector<std::string>{"/p/caf\xEF\xBF\xBD.jpg (Cannot read the picture)"});
}

// Through the build: a JPEG cut in half is stored as far as it was read and named as read only
// in part; a file that is no picture keeps the failed load's picture; the good photo is not named.
TEST(PhotoReportBuild, ACutJpegIsNamedAsReadOnlyInPart) {
    ScratchDir builderDir{"builder"};
    ScratchDir root{"show"};
    ScratchDir tmp{"tmp"};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    ::mkdir(tmp.path().c_str(), 0700);
    ScratchDir photos{"photos"};
    const std::string playerBytes = std::string("player\0\x7f", 8) + std::string(4000, 'P');
    FakeWindow window;
    window.folder = builderDir / "";
    writeAll(window.folder + "/Brindlecast.bin", playerBytes);
    ::chmod((window.folder + "/Brindlecast.bin").c_str(), 0755);
    window.target = root / "show.exe";
    window.modalResult = 2;  // Cancel: every photo at its own size

    writeJpeg(photos / "whole.jpg", pattern(320, 240, 72, 72));
    writeJpeg(photos / "cut.jpg", pattern(320, 240, 72, 72));
    const std::string bytes = readAll(photos / "cut.jpg");
    writeAll(photos / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    writeAll(photos / "notes.jpg", "no picture here");
    window.selection = {photos / "whole.jpg", photos / "cut.jpg", photos / "notes.jpg"};
    builder::exePlain(window);

    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0], builder::kSuccessMessage);
    const std::string& list = window.messages[1];
    EXPECT_EQ(list.rfind("1 photo could not be read; the slide show shows a black picture in its "
                         "place.\n1 photo was read only in part; the slide show shows what could "
                         "be read of it.\n",
                         0),
              0u)
        << list;
    EXPECT_NE(list.find("\n" + photos / "cut.jpg" + " (read only in part: "), std::string::npos)
        << list;
    EXPECT_NE(list.find("\n" + photos / "notes.jpg" + " ("), std::string::npos) << list;
    EXPECT_EQ(list.find("whole.jpg"), std::string::npos) << list;
    for (const char* name : {"cut.jpg", "notes.jpg"}) {
        const std::string path = photos / name;
        const size_t first = list.find(path);
        EXPECT_EQ(list.find(path, first + 1), std::string::npos) << name << " twice: " << list;
    }

    const SlideShow show = readSlideShow(window.target.value(), playerBytes);
    EXPECT_TRUE(show.problems.empty());
    ASSERT_EQ(show.photos.size(), 3u);
    EXPECT_EQ(show.photos[1].width, 320);  // stored as far as it was read, at its own size
    EXPECT_EQ(show.photos[1].height, 240);
}

}  // namespace
}  // namespace buildtest
