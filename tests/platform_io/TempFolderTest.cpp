/*
 * Checks platform::privateTempFolder against a throwaway root that TMPDIR points at. The folder it
 * returns is a per-user directory named with a prefix and the uid, with a trailing slash and mode
 * 0700, and a second call returns the same path. An existing folder with wider permissions is
 * narrowed to 0700, while a symlink or a plain file in its place makes the call throw
 * std::runtime_error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/io/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a path for its lifetime, then restores the earlier value or unsets the variable
// if there was none. `had` tells an unset variable apart from one set to an empty string.
struct TmpDirScope {
    explicit TmpDirScope(const fs::path& p) {
        const char* old = std::getenv("TMPDIR");
        saved = old ? old : "";
        had = old != nullptr;
        setenv("TMPDIR", p.c_str(), 1);
    }
    ~TmpDirScope() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    std::string saved;
    bool had;
};

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs from sharing a root, and anything left over under
        // that name is removed first.
        root = fs::temp_directory_path() / ("tw-tmp-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(TempFolderTest, CreatesAPrivateFolderOnce) {
    TmpDirScope scope(root);
    const std::string folder = platform::privateTempFolder();
    EXPECT_EQ(folder, (root / ("tarnwick-" + std::to_string(::getuid()))).string() + "/");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::privateTempFolder(), folder);
}

TEST_F(TempFolderTest, ClosesAFolderLeftOpenToOthers) {
    TmpDirScope scope(root);
    const auto folder = root / ("tarnwick-" + std::to_string(::getuid()));
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    platform::privateTempFolder();
    struct stat st {};
    ::lstat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFolderTest, RefusesALinkOrAFile) {
    TmpDirScope scope(root);
    const auto folder = root / ("tarnwick-" + std::to_string(::getuid()));
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", folder);
    EXPECT_THROW(platform::privateTempFolder(), std::runtime_error);
    fs::remove(folder);
    { std::ofstream(folder.string()) << "x"; }
    EXPECT_THROW(platform::privateTempFolder(), std::runtime_error);
}

}  // namespace
