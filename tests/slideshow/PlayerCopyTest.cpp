/*
 * Tests for initExe. It asks a callback for the target path, refuses a missing, oversized or
 * self-targeting player, and returns a ReplacingFile holding a copy made beside the target. That
 * copy replaces the target only when commit is called, and it is removed if the object is
 * destroyed first. The fixture gives each test a builder folder holding the player and an output
 * folder for targets. answer() builds the callback and counts each call, so the tests can check
 * that the question is asked once per attempt. The tests check the copy's bytes, its folder and
 * its mode, and check that nothing is left behind. The last test covers getFileSizeByPath on its
 * own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BuildFixtures.h"
#include "builder/slideshow/PlayerCopy.h"
#include "platform/io/FileStream.h"

namespace buildtest {
namespace {

using builder::initExe;

// gtest makes a fresh fixture for each test, so every test starts with empty scratch folders and
// asked at zero.
class PlayerCopy : public ::testing::Test {
protected:
    ScratchDir builderDir{"builder"};
    ScratchDir out{"out"};
    // The player does not exist until a test writes it, which lets the tests cover the missing
    // case.
    std::string player = builderDir / "Brindlecast.bin";
    std::string target = out / "show.exe";
    // Counts the callback's calls; AMissingPlayer expects 2 after two refusals, so the target is
    // asked for before the player is checked.
    int asked = 0;

    // The callback ignores its arguments and always returns the fixed path; std::nullopt plays the
    // role of a cancelled save dialog.
    builder::AskTarget answer(std::optional<std::string> path) {
        return [this, path] {
            ++asked;
            return path;
        };
    }

    // The error text of a refused copy; empty when there was none.
    std::string refusal(const std::string& to) {
        // On success the returned copy is dropped at once without commit, so its new file is
        // deleted again and only the error text matters.
        try {
            initExe(answer(to), builderDir.path());
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    // Keeps the special bits too (07777), so a stray setuid bit would show; a failed stat gives
    // mode_t(-1), which matches no expected mode.
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
};

// The 3,000,000 filler bytes make the copy far larger than a short header, and a decoy player in
// the working directory shows that the builder folder is searched, not the cwd.
TEST_F(PlayerCopy, CopiesThePlayerFromTheBuilderFolderIntoANewFileBesideTheTarget) {
    using namespace std::string_literals;
    const std::string bytes =
        "\x7f"
        "ELF player\0\1\2\3"s +
        std::string(3'000'000, '\x5a');
    writeAll(player, bytes);
    ::chmod(player.c_str(), 0755);
    writeAll(target, "an older slide show");
    // The current directory holds another player: it must not be taken.
    ScratchDir elsewhere{"cwd"};
    writeAll(elsewhere / "Brindlecast.bin", "wrong");
    const std::string cwd = std::filesystem::current_path();
    ::chdir(elsewhere.path().c_str());
    // The working directory is restored right after the call, so later tests run from where they
    // began.
    std::unique_ptr<builder::ReplacingFile> copy = initExe(answer(target), builderDir.path());
    ::chdir(cwd.c_str());

    ASSERT_TRUE(copy);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(copy->target(), target);
    EXPECT_EQ(readAll(copy->newPath()), bytes);
    // rfind with start position 0 is a prefix test: the new file must lie directly in the target's
    // folder, so the later commit stays within one folder.
    EXPECT_EQ(copy->newPath().rfind(out.path() + "/", 0), 0u) << "made in the target's folder";
    // Before commit the target is untouched; only commit swaps in the new bytes.
    EXPECT_EQ(readAll(target), "an older slide show") << "the target waits for the whole show";
    EXPECT_EQ(modeOf(copy->newPath()), 0755u) << "the slide show must stay startable";
    EXPECT_EQ(builder::getFileSizeByPath(player), int64_t(bytes.size()));

    copy->commit();
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_EQ(modeOf(target), 0755u);
    // After commit the output folder holds only the target, so the new file was moved onto it and
    // no spare file remains.
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{"show.exe"});
}

TEST_F(PlayerCopy, CancelWritesNothing) {
    writeAll(player, "player");
    // nullptr, not an exception, signals the cancel, and no file may appear.
    EXPECT_EQ(initExe(answer(std::nullopt), builderDir.path()), nullptr);
    EXPECT_TRUE(entriesOf(out.path()).empty());
}

// Leaving the scope destroys the uncommitted copy; its file must vanish and the target keep its
// old contents.
TEST_F(PlayerCopy, AnUncommittedCopyLeavesNoFileAndTheTargetAsItWas) {
    writeAll(player, "player");
    writeAll(target, "an older slide show");
    std::string made;
    {
        auto copy = initExe(answer(target), builderDir.path());
        ASSERT_TRUE(copy);
        made = copy->newPath();
        EXPECT_TRUE(exists(made));
    }
    EXPECT_FALSE(exists(made));
    EXPECT_EQ(readAll(target), "an older slide show");
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{"show.exe"});
}

TEST_F(PlayerCopy, AMissingPlayerIsNamedAndAnExistingTargetStaysUnchanged) {
    writeAll(target, "an older slide show");
    const std::string expected = "Cannot create the slide show: the player file \"" + player +
                                 "\" is missing. Install the builder again.";
    EXPECT_EQ(refusal(target), expected);
    EXPECT_EQ(readAll(target), "an older slide show");

    ::mkdir(player.c_str(), 0755);  // a folder of that name counts as no player
    // The same message for a directory shows the check needs a file, not just any directory entry.
    EXPECT_EQ(refusal(target), expected);
    EXPECT_EQ(readAll(target), "an older slide show");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{"show.exe"});
}

// Each part replaces the previous target, so the same target path is reused three times.
TEST_F(PlayerCopy, EmptyHiddenAndReadOnlyPlayersAreCopiedLikeAnyOther) {
    writeAll(player, "");
    auto copy = initExe(answer(target), builderDir.path());
    ASSERT_TRUE(copy);
    copy->commit();
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(readAll(target), "");

    // A read-only player: the copy stays writable for its owner, so a later build can replace it.
    writeAll(player, "read-only player");
    ::chmod(player.c_str(), 0555);
    copy = initExe(answer(target), builderDir.path());
    ASSERT_TRUE(copy);
    copy->commit();
    EXPECT_EQ(readAll(target), "read-only player");
    // A 0555 player yields 0755: owner write is added so a later build can replace the file.
    EXPECT_EQ(modeOf(target), 0755u);

    // A hidden one, found through a hidden builder folder.
    ScratchDir hidden{"hidden"};
    const std::string dotFolder = hidden / ".builder";
    ::mkdir(dotFolder.c_str(), 0700);
    writeAll(dotFolder + "/Brindlecast.bin", "hidden");
    // The builder folder is passed with a trailing slash, so the player path is joined onto it as
    // given.
    copy = initExe(answer(target), dotFolder + "/");
    ASSERT_TRUE(copy);
    copy->commit();
    EXPECT_EQ(readAll(target), "hidden");
}

// Sameness is judged by the file itself, not by its spelling: a plain path, a path through ".", a
// hard link and a symlink are all refused with the same text.
TEST_F(PlayerCopy, ThePlayerItselfAsTargetIsRefusedByPathAndThroughALink) {
    const std::string bytes(70'000, 'p');
    writeAll(player, bytes);
    const std::string hardLink = out / "hard.exe";
    const std::string symLink = out / "sym.exe";
    ASSERT_EQ(::link(player.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(::symlink(player.c_str(), symLink.c_str()), 0);
    const std::string dotted = builderDir.path() + "/./Brindlecast.bin";
    for (const std::string& to : {player, dotted, hardLink, symLink}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(refusal(to), "Cannot create the slide show \"" + to +
                                   "\": it is the player file that every slide show is made "
                                   "from. Choose another name.");
    }
    EXPECT_EQ(readAll(player), bytes);
    // Neither folder gains a file, so the refusal comes before any copy is made.
    EXPECT_EQ(entriesOf(builderDir.path()), std::vector<std::string>{"Brindlecast.bin"});
    EXPECT_EQ(entriesOf(out.path()), (std::vector<std::string>{"hard.exe", "sym.exe"}));
}

TEST_F(PlayerCopy, APlayerHeldOpenElsewhereFailsToOpenAndNothingIsWritten) {
    writeAll(player, "player");
    // holder keeps the player open for the whole test; initExe must throw StreamError and write
    // nothing.
    platform::FileStream holder(player, platform::FileMode::OpenRead);
    EXPECT_THROW(initExe(answer(target), builderDir.path()), platform::StreamError);
    EXPECT_TRUE(entriesOf(out.path()).empty());
}

TEST_F(PlayerCopy, ATargetHeldOpenElsewhereIsNamedWithTheReasonAndNotTouched) {
    writeAll(player, "player");
    writeAll(target, "held");
    {
        // The inner scope ends the hold before the retry below, which then must succeed.
        platform::FileStream holder(target, platform::FileMode::OpenRead);
        EXPECT_EQ(refusal(target),
                  "Cannot open file \"" + target + "\". " + builder::systemReason(EBUSY));
    }
    EXPECT_EQ(readAll(target), "held");
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{"show.exe"});
    // Everything was freed: the next attempt succeeds.
    EXPECT_NE(initExe(answer(target), builderDir.path()), nullptr);
}

TEST_F(PlayerCopy, ATargetInAFolderThatIsGoneIsNamedWithTheReason) {
    writeAll(player, "player");
    const std::string gone = out / "gone/show.exe";
    // The reason text comes from the system error, here for a missing folder.
    EXPECT_EQ(refusal(gone), "Cannot create file \"" + gone + "\". No such file or directory.");
    EXPECT_TRUE(entriesOf(out.path()).empty());
}

TEST_F(PlayerCopy, ATargetWithTheLongestNameTheFolderAllowsIsReplaced) {
    writeAll(player, "player");
    // 251 'n's plus ".exe" make 255 bytes, the usual name limit; the replacement must still work,
    // so the copy beside it cannot be named by lengthening the target's name.
    const std::string longest = out / (std::string(251, 'n') + ".exe");  // 255 bytes
    writeAll(longest, "older");
    auto copy = initExe(answer(longest), builderDir.path());
    ASSERT_TRUE(copy);
    copy->commit();
    EXPECT_EQ(readAll(longest), "player");
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{std::string(251, 'n') + ".exe"});
}

// replaced() reports the file the link leads to; commit writes that file and keeps the link itself
// in place.
TEST_F(PlayerCopy, ALinkAsTargetReplacesTheFileItLeadsToAndStays) {
    writeAll(player, "new player");
    ScratchDir real{"real"};
    writeAll(real / "show.exe", "old show");
    ASSERT_EQ(::symlink((real / "show.exe").c_str(), target.c_str()), 0);
    auto copy = initExe(answer(target), builderDir.path());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->replaced(), real / "show.exe");
    copy->commit();
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(readAll(real / "show.exe"), "new player");
    EXPECT_EQ(entriesOf(real.path()), std::vector<std::string>{"show.exe"});

    // A link that leads nowhere yet: the file is made where it leads.
    ::unlink((real / "show.exe").c_str());
    // With the linked file removed the link dangles, and commit creates the file at the link's
    // destination.
    copy = initExe(answer(target), builderDir.path());
    ASSERT_TRUE(copy);
    copy->commit();
    EXPECT_EQ(readAll(real / "show.exe"), "new player");
}

// A 0775 player lands with at most the access the replaced file gave. For example, 0640 becomes
// 0750: group keeps read and gains execute but not write. With no old file, the player's mode is
// used.
TEST_F(PlayerCopy, ReplacingAFileNeverOpensItToMoreUsers) {
    writeAll(player, "player");
    ::chmod(player.c_str(), 0775);
    const struct {
        mode_t before;  // the replaced file's mode; 0 for none
        mode_t after;
    } cases[] = {{0, 0775}, {0600, 0700}, {0640, 0750}, {0644, 0755}, {0666, 0775}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ::unlink(target.c_str());
        if (c.before) {
            writeAll(target, "old");
            ::chmod(target.c_str(), c.before);
        }
        auto copy = initExe(answer(target), builderDir.path());
        ASSERT_TRUE(copy);
        copy->commit();
        EXPECT_EQ(modeOf(target), c.after);
    }
}

TEST_F(PlayerCopy, AReadOnlyTargetIsNotReplaced) {
    // Root bypasses permission bits, so the refusal cannot be observed there.
    if (::geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
    writeAll(player, "player");
    writeAll(target, "read-only show");
    ::chmod(target.c_str(), 0444);
    EXPECT_EQ(refusal(target), "Cannot create file \"" + target + "\". Permission denied.");
    EXPECT_EQ(readAll(target), "read-only show");
}

TEST_F(PlayerCopy, APlayerOfTwoGibibytesIsRefusedByNameBeforeAnyCopy) {
    // 2^31 = 2147483648 bytes; ftruncate makes a sparse file of that size without using the disk
    // space. The message shows the limit is strictly below 2 GiB.
    const int64_t twoGiB = int64_t(1) << 31;
    const int fd = ::open(player.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, twoGiB), 0);  // sparse
    ::close(fd);
    EXPECT_EQ(builder::getFileSizeByPath(player), twoGiB);
    EXPECT_EQ(refusal(target), "Cannot create the slide show: the player file \"" + player +
                                   "\" is 2147483648 bytes long; it must be smaller than 2 GiB.");
    EXPECT_TRUE(entriesOf(out.path()).empty());
}

// A missing path and an empty path both give -1, while a directory gives a size of 0 or more
// because it exists.
TEST(GetFileSizeByPath, NoEntryGivesMinusOne) {
    ScratchDir dir{"size"};
    EXPECT_EQ(builder::getFileSizeByPath(dir / "none"), -1);
    EXPECT_EQ(builder::getFileSizeByPath(""), -1);
    writeAll(dir / "five", "12345");
    EXPECT_EQ(builder::getFileSizeByPath(dir / "five"), 5);
    EXPECT_GE(builder::getFileSizeByPath(dir.path()), 0);  // a folder is an entry too
}

}  // namespace
}  // namespace buildtest
