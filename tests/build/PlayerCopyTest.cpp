/*
 * Tests builder::initExe, which asks a callback for the target path and copies the player file
 * from the given builder folder to it, returning the target or an empty string. Also tests
 * getFileSizeByPath. Each case checks what is on disk afterwards: the copy's bytes and mode, an
 * older target left alone or replaced. It also checks which failures throw a StreamError instead
 * of returning empty.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BuildFixtures.h"
#include "builder/build/PlayerCopy.h"
#include "platform/io/FileStream.h"

namespace buildtest {
namespace {

using builder::initExe;

class PlayerCopy : public ::testing::Test {
protected:
    ScratchDir builderDir{"builder"};
    ScratchDir out{"out"};
    std::string player = builderDir / "Brindlecast.bin";
    std::string target = out / "show.exe";
    int asked = 0;

    // Builds the target question: each call adds one to asked and returns path, where nullopt
    // stands for a cancelled save dialog.
    builder::AskTarget answer(std::optional<std::string> path) {
        return [this, path] {
            ++asked;
            return path;
        };
    }
};

TEST_F(PlayerCopy, CopiesThePlayerFromTheBuilderFolderAndKeepsItsModes) {
    using namespace std::string_literals;
    // The s literal keeps the embedded zero bytes, so the copy must carry binary data of more than
    // 3,000,000 bytes.
    const std::string bytes =
        "\x7f"
        "ELF player\0\1\2\3"s +
        std::string(3'000'000, '\x5a');
    writeAll(player, bytes);
    ::chmod(player.c_str(), 0755);
    // The current directory holds another player: it must not be taken.
    ScratchDir elsewhere{"cwd"};
    writeAll(elsewhere / "Brindlecast.bin", "wrong");
    const std::string cwd = std::filesystem::current_path();
    ::chdir(elsewhere.path().c_str());
    const std::string result = initExe(answer(target), builderDir.path());
    ::chdir(cwd.c_str());

    EXPECT_EQ(result, target);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readAll(target), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the slide show must stay startable";
    EXPECT_EQ(builder::getFileSizeByPath(player), int64_t(bytes.size()));
}

TEST_F(PlayerCopy, CancelWritesNothing) {
    writeAll(player, "player");
    EXPECT_EQ(initExe(answer(std::nullopt), builderDir.path()), "");
    EXPECT_FALSE(exists(target));
}

TEST_F(PlayerCopy, MissingPlayerLeavesAnExistingTargetUnchanged) {
    writeAll(target, "an older slide show");
    EXPECT_EQ(initExe(answer(target), builderDir.path()), "");
    EXPECT_EQ(readAll(target), "an older slide show");

    ::mkdir(player.c_str(), 0755);  // a folder of that name counts as no player
    EXPECT_EQ(initExe(answer(target), builderDir.path()), "");
    EXPECT_EQ(readAll(target), "an older slide show");
    // Two calls mean two questions: the target is asked for even when no player will be found.
    EXPECT_EQ(asked, 2);
}

TEST_F(PlayerCopy, EmptyHiddenAndReadOnlyPlayersAreCopiedLikeAnyOther) {
    writeAll(player, "");
    EXPECT_EQ(initExe(answer(target), builderDir.path()), target);
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(readAll(target), "");

    // A read-only player: the copy stays writable for its owner, so the store can follow.
    writeAll(player, "read-only player");
    ::chmod(player.c_str(), 0555);
    // Mode 0555 on the player still gives a 0755 copy, with the owner's write bit set.
    EXPECT_EQ(initExe(answer(target), builderDir.path()), target);
    EXPECT_EQ(readAll(target), "read-only player");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A hidden one, found through a hidden builder folder.
    ScratchDir hidden{"hidden"};
    const std::string dotFolder = hidden / ".builder";
    ::mkdir(dotFolder.c_str(), 0700);
    writeAll(dotFolder + "/Brindlecast.bin", "hidden");
    // A builder folder whose name starts with a dot is searched like any other.
    EXPECT_EQ(initExe(answer(target), dotFolder + "/"), target);
    EXPECT_EQ(readAll(target), "hidden");
}

TEST_F(PlayerCopy, AnExistingTargetIsReplaced) {
    writeAll(target, std::string(100'000, 'o'));
    writeAll(player, "short player");
    EXPECT_EQ(initExe(answer(target), builderDir.path()), target);
    EXPECT_EQ(readAll(target), "short player");
}

TEST_F(PlayerCopy, ThePlayerItselfAsTargetFailsToCreateAndStaysUnchanged) {
    const std::string bytes(70'000, 'p');
    writeAll(player, bytes);
    try {
        initExe(answer(player), builderDir.path());
        FAIL() << "no error";
    } catch (const platform::StreamError& e) {
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the create error for the player path.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + player + "\".", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(readAll(player), bytes);
}

TEST_F(PlayerCopy, APlayerHeldOpenElsewhereFailsToOpenAndNothingIsWritten) {
    writeAll(player, "player");
    platform::FileStream holder(player, platform::FileMode::OpenRead);
    // A read stream kept open on the player makes the copy throw, and no target is created.
    EXPECT_THROW(initExe(answer(target), builderDir.path()), platform::StreamError);
    EXPECT_FALSE(exists(target));
}

TEST_F(PlayerCopy, ATargetHeldOpenElsewhereFailsToCreateAndIsNotEmptied) {
    writeAll(player, "player");
    writeAll(target, "held");
    {
        platform::FileStream holder(target, platform::FileMode::OpenRead);
        EXPECT_THROW(initExe(answer(target), builderDir.path()), platform::StreamError);
    }
    // The failed create did not truncate the target.
    EXPECT_EQ(readAll(target), "held");
    // Both streams were freed: the next attempt succeeds.
    EXPECT_EQ(initExe(answer(target), builderDir.path()), target);
}

TEST_F(PlayerCopy, APlayerOfTwoGibibytesFailsTheSizeTestAndTheCopyStays) {
    const int64_t twoGiB = int64_t(1) << 31;
    // A 2^31-byte sparse file is made without writing any data, so the test stays fast and uses
    // little disk space.
    const int fd = ::open(player.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, twoGiB), 0);  // sparse
    ::close(fd);
    EXPECT_EQ(builder::getFileSizeByPath(player), twoGiB);
    // A size of 2^31 fails the size check, so initExe returns empty, yet the full copy stays on
    // disk.
    EXPECT_EQ(initExe(answer(target), builderDir.path()), "");
    EXPECT_EQ(builder::getFileSizeByPath(target), twoGiB) << "the copy is left on disk";
}

TEST(GetFileSizeByPath, NoEntryGivesMinusOne) {
    ScratchDir dir{"size"};
    // Both a missing entry and an empty path give -1.
    EXPECT_EQ(builder::getFileSizeByPath(dir / "none"), -1);
    EXPECT_EQ(builder::getFileSizeByPath(""), -1);
    writeAll(dir / "five", "12345");
    EXPECT_EQ(builder::getFileSizeByPath(dir / "five"), 5);
    EXPECT_GE(builder::getFileSizeByPath(dir.path()), 0);  // a folder is an entry too
}

}  // namespace
}  // namespace buildtest
