/*
 * Tests FileStream on real files in a fresh folder for each test. Failures surface as StreamError,
 * whose what() gives the message text and whose error() gives the system error number; errorOf
 * turns a thrown error into its text. The tests cover reads, seeks and copies, the exact error
 * messages, refusal of a second open while one is held, release on destruction, the permissions
 * and no-link rule of CreateUnique, write failure on /dev/full and refusal of non-regular files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/io/FileStream.h"

namespace fs = std::filesystem;
using platform::FileMode;
using platform::FileStream;
using platform::StreamError;

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. remove_all first clears anything
        // left by an earlier crash.
        dir = fs::temp_directory_path() /
              ("tw-fs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string make(const std::string& name, const std::string& bytes) {
        const auto p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // It returns an empty string when nothing is thrown, so an expected message cannot match by
    // accident. Exceptions other than StreamError pass through.
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const StreamError& e) {
            return e.what();
        }
        return "";
    }
    fs::path dir;
};

TEST_F(FileStreamTest, ReadSeekWriteAndCopy) {
    const auto src = make("src", "0123456789");
    FileStream in(src, FileMode::OpenRead);
    EXPECT_EQ(in.size(), 10u);
    in.seek(7);
    char buf[8] = {};
    // read returns the short count: after seeking to 7 in 10 bytes, only 3 remain.
    EXPECT_EQ(in.read(buf, 8), 3u) << "a short read at the end";
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(in.position(), 10u);

    const auto dst = (dir / "dst").string();
    {
        FileStream out(dst, FileMode::Create);
        out.writeBuffer("ab", 2);
        // A count of 0 copies the whole source from its start even though the source sits at 10,
        // bringing the output to 12. Copying 3 from position 2 then appends "234" and ends at 15.
        EXPECT_EQ(out.copyFrom(in, 0), 10u) << "0 copies the whole source from its start";
        in.seek(2);
        EXPECT_EQ(out.copyFrom(in, 3), 3u);
        EXPECT_EQ(out.position(), 15u);
    }
    EXPECT_EQ(slurp(dst), "ab0123456789234");

    // OpenReadWrite must not truncate, and seeking to the size and writing appends one byte.
    FileStream again(dst, FileMode::OpenReadWrite);
    EXPECT_EQ(again.size(), 15u) << "opening for writing keeps the contents";
    again.seek(again.size());
    again.writeBuffer("!", 1);
    EXPECT_EQ(again.size(), 16u);
}

TEST_F(FileStreamTest, ReadBufferPastTheEndRaisesStreamReadError) {
    FileStream in(make("f", "abc"), FileMode::OpenRead);
    char buf[4];
    // Unlike read, readBuffer and copyFrom throw when fewer bytes remain than were asked for.
    EXPECT_EQ(errorOf([&] { in.readBuffer(buf, 4); }), "Stream read error");
    FileStream src(make("g", "ab"), FileMode::OpenRead);
    FileStream out((dir / "h").string(), FileMode::Create);
    EXPECT_EQ(errorOf([&] { out.copyFrom(src, 5); }), "Stream read error");
}

TEST_F(FileStreamTest, ErrorsCarryTheFrameworkTexts) {
    const auto missing = (dir / "missing.bin").string();
    EXPECT_EQ(errorOf([&] { FileStream(missing, FileMode::OpenRead); }),
              "Cannot open file \"" + missing + "\". No such file or directory.");
    const auto inMissingFolder = (dir / "nofolder" / "x.exe").string();
    EXPECT_EQ(errorOf([&] { FileStream(inMissingFolder, FileMode::Create); }),
              "Cannot create file \"" + inMissingFolder + "\". No such file or directory.");
    EXPECT_EQ(
        errorOf([&] { FileStream(dir.string(), FileMode::OpenRead); }).rfind("Cannot open file", 0),
        0u)
        << "a folder is not a file";
}

// While one stream holds the file, every second open fails, Create included, and Create must fail
// before it truncates the file.
TEST_F(FileStreamTest, NoSharingASecondOpenOrCreateFailsAndLeavesTheBytes) {
    const auto p = make("held.exe", "player bytes");
    FileStream holder(p, FileMode::OpenRead);
    const std::string prefix = "Cannot open file \"" + p + "\". ";
    EXPECT_EQ(errorOf([&] { FileStream(p, FileMode::OpenRead); }).rfind(prefix, 0), 0u);
    EXPECT_EQ(errorOf([&] { FileStream(p, FileMode::OpenReadWrite); }).rfind(prefix, 0), 0u);
    EXPECT_EQ(errorOf([&] {
                  FileStream(p, FileMode::Create);
              }).rfind("Cannot create file \"" + p + "\". ", 0),
              0u);
    EXPECT_EQ(slurp(p), "player bytes") << "a create on a held file must not empty it";
}

// Once the first stream is destroyed the file is free again, and Create then empties it.
TEST_F(FileStreamTest, ReleasedOnDestruction) {
    const auto p = make("f", "x");
    { FileStream a(p, FileMode::OpenRead); }
    EXPECT_NO_THROW(FileStream(p, FileMode::Create));
    EXPECT_EQ(slurp(p), "");
}

TEST_F(FileStreamTest, ReadOnlyFileCannotBeCreated) {
    // Root passes permission checks, so the expected refusal would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
    const auto p = make("ro", "keep");
    fs::permissions(p, fs::perms::owner_read);
    EXPECT_EQ(errorOf([&] { FileStream(p, FileMode::Create); }),
              "Cannot create file \"" + p + "\". Permission denied.");
    EXPECT_EQ(slurp(p), "keep");
}

// Links to the victim sit both at the literal pattern name and at another name under the same
// prefix. Each created file must replace the Xs, keep the pattern's length, be a regular file by
// lstat and have mode 0600, and the victim's bytes must be unchanged.
TEST_F(FileStreamTest, CreateUniqueMakesANewPrivateFileAndFollowsNoLink) {
    const std::string pattern = (dir / "data.XXXXXX").string();
    // Links planted under names the pattern could give lead elsewhere; none is followed.
    const auto victim = make("victim", "must stay");
    for (const char* name : {"data.XXXXXX", "data.tmp"}) fs::create_symlink(victim, dir / name);
    FileStream a(pattern, FileMode::CreateUnique);
    FileStream b(pattern, FileMode::CreateUnique);
    EXPECT_NE(a.path(), b.path());
    for (const FileStream* f : {&a, &b}) {
        EXPECT_EQ(f->path().size(), pattern.size());
        EXPECT_EQ(f->path().rfind((dir / "data.").string(), 0), 0u);
        EXPECT_NE(f->path(), pattern);
        struct stat st {};
        ASSERT_EQ(::lstat(f->path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    a.writeBuffer("abc", 3);
    a.seek(0);
    char back[3] = {};
    a.readBuffer(back, 3);  // read back through the same handle
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(slurp(victim), "must stay");
}

TEST_F(FileStreamTest, ErrorsCarryTheSystemsErrorNumber) {
    try {
        FileStream((dir / "none" / "x").string(), FileMode::Create);
        FAIL() << "no error";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
    try {
        FileStream((dir / "none" / "data.XXXXXX").string(), FileMode::CreateUnique);
        FAIL() << "no error";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
    // Writes to /dev/full fail with ENOSPC, which lets the write error path be checked with a real
    // system error number.
    FileStream full("/dev/full", FileMode::OpenReadWrite);
    try {
        full.writeBuffer("x", 1);
        FAIL() << "no error";
    } catch (const StreamError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
        EXPECT_EQ(e.error(), ENOSPC);
    }
}

}  // namespace

// A FIFO with no writer in a file's place: opening it to read would wait forever for one.
TEST_F(FileStreamTest, OpenReadRefusesAFifoAtOnce) {
    // The refusal must come at once with "Not a regular file", and a device such as /dev/null is
    // refused the same way.
    const auto fifo = (dir / "store.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { FileStream in(fifo, FileMode::OpenRead); }),
              "Cannot open file \"" + fifo + "\". Not a regular file.");
    EXPECT_EQ(errorOf([&] { FileStream in("/dev/null", FileMode::OpenRead); }),
              "Cannot open file \"/dev/null\". Not a regular file.");
}
