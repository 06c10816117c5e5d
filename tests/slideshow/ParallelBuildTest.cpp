// The build with its photos encoded on several workers: the same file as one worker makes, the
// same progress, and an error that stops the workers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "BuildFixtures.h"
#include "PipelineSupport.h"
#include "builder/slideshow/SlideShowBuild.h"

namespace buildtest {
namespace {

// Success, then the one photo that could not be read, listed once.
void expectSuccessWithBrokenPhoto(const std::vector<std::string>& messages) {
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], builder::kSuccessMessage);
    EXPECT_EQ(messages[1].rfind("1 photo could not be read", 0), 0u) << messages[1];
    EXPECT_NE(messages[1].find("/broken.jpg"), std::string::npos) << messages[1];
}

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
    void processMessagesWhileWaiting() override {
        FakeWindow::processMessagesWhileWaiting();
        ++waits;
    }
};

class ParallelBuild : public ::testing::Test, protected BuildFolders {
protected:
    void SetUp() override {
        selection = {photos / "wide.jpg",   photos / "turned6.jpg", photos / "broken.jpg",
                     photos / "square.tif", photos / "tall.png",    photos / "wide.jpg",
                     photos / "turned6.jpg"};
    }

    RecordingWindow windowFor(const std::string& target, int modalResult) const {
        RecordingWindow w;
        w.folder = builderDir / "";
        w.target = target;
        w.modalResult = modalResult;
        w.itemIndex = 9;  // 55 percent
        w.selection = selection;
        return w;
    }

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
            builder::exePlain(window, {}, workers);
            expectSuccessWithBrokenPhoto(window.messages);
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
    builder::exePlain(window, {}, 4);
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
    expectSuccessWithBrokenPhoto(window.messages);
}

// A write that fails in the middle of a parallel build ends it with the error once the workers
// have ended; the target is as it was, and nothing is left beside it or in the temporary folder.
TEST_F(ParallelBuild, AWriteErrorInTheMiddleStopsTheWorkers) {
    const std::string target = root / "show.exe";
    const std::string older = "an older slide show" + std::string(5000, 'o');
    writeAll(target, older);
    RecordingWindow window = windowFor(target, 2);
    // More photos than the third and the workers' window (8 for 4 workers) hold: at the fourth the
    // workers still wait for slots, so they are alive.
    window.selection.insert(window.selection.end(), selection.begin(), selection.end());
    const size_t before = threadCount();
    size_t during = 0;
    bool full = false;
    window.onProcessMessages = [&] {
        if (window.texts.back() != "4 of 14") return;
        during = threadCount();
        full = true;  // photos 1 to 3 are stored; the fourth does not fit
    };
    const builder::WriteFault fault = [&](builder::BuildFile file, uint64_t) {
        return file == builder::BuildFile::Temporary && full ? ENOSPC : 0;
    };
    std::string error;
    try {
        builder::exePlain(window, fault, 4);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error.rfind("Cannot write file \"", 0), 0u) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_GT(during, before) << "the workers ran beside the build";
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }))
        << "a worker outlived the build";
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.texts.back(), "4 of 14") << "nothing after the error";
    EXPECT_EQ(readAll(target), older) << "the target is byte for byte as it was";
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"show.exe"});
    EXPECT_TRUE(entriesOf(tmp.path() + "/tarnwick-" + std::to_string(::getuid())).empty());
}

}  // namespace
}  // namespace buildtest
