// The build with its photos encoded on several workers: the same file as one worker makes, the
// same progress, and an error that stops the workers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "BuildFixtures.h"
#include "PipelineSupport.h"
#include "builder/build/SlideShowBuild.h"
#include "tests/imaging/TestPictures.h"

namespace buildtest {
namespace {

const char* kSuccess = "All selected photos are protected and compiled to Slide Show EXE";

// Records what the window showed, in order, and how often it was asked to let messages through
// while the build waited.
class RecordingWindow : public FakeWindow {
public:
    std::vector<std::string> shown;  // texts and bar positions, in the order they came
    int waits = 0;
    void setProgressText(const std::string& text) override {
        FakeWindow::setProgressText(text);
        shown.push_back(text);
    }
    void setProgressPosition(int position) override {
        FakeWindow::setProgressPosition(position);
        shown.push_back("bar " + std::to_string(position));
    }
    void processMessages() override {
        FakeWindow::processMessages();
        shown.push_back("messages");
    }
    void processMessagesWhileWaiting() override { ++waits; }
};

class ParallelBuild : public ::testing::Test {
protected:
    void SetUp() override {
        writeAll(root / "Brindlecast.bin", playerBytes);
        ::chmod((root / "Brindlecast.bin").c_str(), 0755);
        writeJpeg(photos / "wide.jpg", pattern(1030, 773, 110, 200));
        const std::vector<uint8_t> turned =
            imaging::test::jpegWithOrientation(imaging::test::halves(480, 320), 6);
        writeAll(photos / "turned6.jpg", std::string(turned.begin(), turned.end()));
        writeAll(photos / "broken.jpg", "this is no picture at all");
        writePng(photos / "tall.png", pattern(500, 700, 72, 72));
        writeTiff(photos / "square.tif", pattern(300, 300, 300, 300));
        selection = {photos / "wide.jpg",   photos / "turned6.jpg", photos / "broken.jpg",
                     photos / "square.tif", photos / "tall.png",    photos / "wide.jpg",
                     photos / "turned6.jpg"};
    }

    RecordingWindow windowFor(const std::string& target, int modalResult) const {
        RecordingWindow w;
        w.folder = root / "";
        w.target = target;
        w.modalResult = modalResult;
        w.itemIndex = 9;  // 55 percent
        w.selection = selection;
        return w;
    }

    ScratchDir root{"parallel"};
    ScratchDir tmp{"parallel-tmp"};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    ScratchDir photos{"parallel-photos"};
    const std::string playerBytes = std::string("player\0\x7f", 8) + std::string(3000, 'P');
    std::vector<std::string> selection;
};

TEST_F(ParallelBuild, AnyNumberOfWorkersWritesTheSameFile) {
    for (const int modalResult : {builder::kModalOk, 2}) {
        SCOPED_TRACE(modalResult == builder::kModalOk ? "at 55 percent" : "sizes kept");
        std::string first;
        for (const unsigned workers : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            const std::string target = root / ("show" + std::to_string(workers) + ".exe");
            RecordingWindow window = windowFor(target, modalResult);
            builder::exePlain(window, workers);
            EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
            const std::string bytes = readAll(target);
            if (first.empty()) {
                first = bytes;
                const SlideShow show = readSlideShow(target, playerBytes);
                EXPECT_TRUE(show.problems.empty()) << show.problems.front();
                ASSERT_EQ(show.photos.size(), selection.size());
                EXPECT_EQ(show.photos[2].name, "broken.jpg");
                EXPECT_EQ(show.photos[2].width, 1) << "the failed-load picture";
                // The turned photo is stored upright: taller than wide.
                EXPECT_LT(show.photos[1].width, show.photos[1].height);
            } else {
                EXPECT_TRUE(bytes == first)
                    << "the files differ; sizes " << bytes.size() << " and " << first.size();
            }
        }
    }
}

// The window sees the same road as with one worker: the temporary folder, each photo's count
// and bar position in order, each followed by messages, then the store.
TEST_F(ParallelBuild, ProgressComesInOrder) {
    RecordingWindow window = windowFor(root / "show.exe", builder::kModalOk);
    builder::exePlain(window, 4);
    std::vector<std::string> expected = {"Checking for Temp Dir", "messages", "bar 0"};
    const int n = int(selection.size());
    for (int i = 1; i <= n; ++i) {
        expected.push_back(std::to_string(i) + " of " + std::to_string(n));
        expected.push_back("bar " + std::to_string(i));
        expected.push_back("messages");
    }
    expected.push_back("Generating Fianl EXE");
    expected.push_back("messages");
    EXPECT_EQ(window.shown, expected);
    EXPECT_EQ(window.processMessagesCount, n + 2);
    EXPECT_EQ(window.progressMax, n);
    EXPECT_EQ(window.messages, std::vector<std::string>{kSuccess});
}

}  // namespace
}  // namespace buildtest
