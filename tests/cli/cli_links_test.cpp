// --hardlink and --reflink run through the real binary on real files.

#include "cli/cli_run.h"
#include "engine/operations/file_operations_mounts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// Uses lstat, so a symlink is described by itself rather than by its target. A failed call is
// recorded as a non-fatal test failure that names the path, and the zero-filled struct is still
// returned.
struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Two names are one file when they share both device and inode. This is how the tests tell that a
// hard link joined them.
bool oneFile(const std::string& a, const std::string& b)
{
    const struct stat x = statOf(a), y = statOf(b);
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Searches only the captured standard error, where the program prints its reports and questions.
bool says(const CliRun& run, const std::string& text) { return run.err.find(text) != std::string::npos; }

class CliLinks : public ::testing::Test {
protected:
    // Appends the test's own settings file and low security after the caller's arguments. HOME
    // points inside the tree. Input -1 gives the program /dev/null as standard input, so it never
    // has a terminal to ask at.
    CliRun run(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--settings", ini, "--security", "low"});
        return runCli(tree, args, {{"HOME=" + home}, -1, {}});
    }
    // Three copies of one file and two of another below `folder`.
    void writeGroups(const std::string& folder = "d/")
    {
        for (const auto& name : {"a1", "sub/a2", "a3"})
            threeCopies.push_back(tree.write(folder + name, std::string(9000, 'a')));
        for (const auto& name : {"b1", "sub/b2"})
            twoCopies.push_back(tree.write(folder + name, "two copies"));
    }
    // Counts the paths sharing the first path's inode, the first itself included. 1 means nothing
    // was joined; paths.size() means all of them are one file. For example, three linked copies
    // give 3.
    std::size_t linkedTo(const std::vector<std::string>& paths)
    {
        std::size_t count = 0;
        for (const auto& path : paths)
            count += oneFile(paths.front(), path) ? 1 : 0;
        return count;
    }

    // Members are initialised in declaration order, so `tree` must come first: `home` and `ini`
    // are created inside it.
    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
    std::vector<std::string> threeCopies, twoCopies;
};

// A dry run must report the planned links and the bytes to be freed, yet every file keeps its own
// inode.
TEST_F(CliLinks, DryRunNamesTheCopiesAndTheBytesAndChangesNothing)
{
    writeGroups();
    CliRun dry = run({"--duplicates", "--mark-copies", "--hardlink", "--dry-run", tree.path("d")});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(says(dry, "жёсткая ссылка: ")) << dry.err;
    EXPECT_TRUE(says(dry, "Освободится: ")) << dry.err;
    EXPECT_EQ(linkedTo(threeCopies), 1u);
    EXPECT_EQ(linkedTo(twoCopies), 1u);

    // Without --dry-run or --yes, the question has only /dev/null to read from. The run must fail
    // with exit code 1 and point at --yes, linking nothing.
    CliRun noTerminal = run({"--duplicates", "--mark-copies", "--hardlink", tree.path("d")});
    EXPECT_EQ(noTerminal.exitCode, 1);
    EXPECT_TRUE(says(noTerminal, "--yes")) << noTerminal.err;
    EXPECT_EQ(linkedTo(threeCopies), 1u);
}

// The reported count of 3 is two marked copies from the group of three plus one from the group of
// two. Afterwards the first file has st_nlink 3.
TEST_F(CliLinks, HardLinksReplaceTheMarkedCopiesAndTheSessionKeepsTheRows)
{
    writeGroups();
    const std::string session = tree.path("after.dwx");
    CliRun done = run({"--duplicates", "--mark-copies", "--hardlink", "--yes", "--save-session", session,
                       tree.path("d")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_TRUE(says(done, "Заменено жёсткими ссылками: 3. Освобождено: ")) << done.err;
    EXPECT_EQ(linkedTo(threeCopies), 3u);
    EXPECT_EQ(linkedTo(twoCopies), 2u);
    EXPECT_EQ(statOf(threeCopies[0]).st_nlink, 3u);

    // The saved session still lists every path of the joined group, now printed in fdupes format.
    CliRun reloaded = run({"--load-session", session, "--format", "fdupes"});
    EXPECT_EQ(reloaded.exitCode, 0) << reloaded.err;
    for (const auto& path : threeCopies)
        EXPECT_NE(reloaded.out.find(path), std::string::npos) << path;

    // Run again: the names are one file already, nothing is freed.
    CliRun again = run({"--duplicates", "--mark-all", "--hardlink", "--yes", tree.path("d")});
    // The second run finds only names of one file, so there is nothing left to link.
    EXPECT_TRUE(says(again, "отмеченных копий нет")) << again.err;
}

TEST_F(CliLinks, AGroupWithEveryCopyMarkedIsLeftAndNamed)
{
    writeGroups();

    // Even with --allow-all-copies, a group whose every member is marked is left whole and named,
    // and the run exits 1.
    CliRun all = run({"--duplicates", "--mark-all", "--hardlink", "--yes", "--allow-all-copies", tree.path("d")});
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_TRUE(says(all, "отмечены все копии, группа не тронута")) << all.err;
    EXPECT_EQ(linkedTo(threeCopies), 1u);
    EXPECT_EQ(linkedTo(twoCopies), 1u);
}

TEST_F(CliLinks, SharedDataWhereTheFileSystemCannotShareIsReportedAndChangesNothing)
{
    // The test skips unless it runs as root, and skips again if the mount object comes back empty.
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    tree.mkdir("t");
    auto mount = dwtest::ScopedMount::tmpfs(tree.path("t"), TempTree::userUid());
    if (!mount)
        GTEST_SKIP() << "tmpfs mount refused here";
    writeGroups("t/");
    // The inode and link count of one copy are taken before the run. They must be unchanged
    // afterwards, since reflink is refused on this file system.
    const ino_t inode = statOf(threeCopies[1]).st_ino;
    CliRun done = run({"--duplicates", "--mark-copies", "--reflink", "--yes", tree.path("t")});
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_TRUE(says(done, "файловая система этого не поддерживает, не тронут: ")) << done.err;
    EXPECT_TRUE(says(done, "Объединены данные файлов: 0. Освобождено: 0.")) << done.err;
    EXPECT_EQ(statOf(threeCopies[1]).st_ino, inode);
    EXPECT_EQ(statOf(threeCopies[1]).st_nlink, 1u);
}

TEST_F(CliLinks, SharedDataOnBtrfsKeepsEveryInodeAndCountsTheBytesFreed)
{
    tree.mkdir("mnt");
    std::string why;
    // When the btrfs image cannot be mounted, `why` carries the reason into the skip message.
    auto mount = dwtest::ScopedMount::btrfs(tree.path("image.btrfs"), tree.path("mnt"), why);
    if (!mount)
        GTEST_SKIP() << why;
    writeGroups("mnt/");
    std::vector<ino_t> inodes;
    for (const auto& path : threeCopies)
        inodes.push_back(statOf(path).st_ino);
    CliRun done = run({"--duplicates", "--mark-copies", "--reflink", "--yes", tree.path("mnt")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_TRUE(says(done, "Объединены данные файлов: 3. Освобождено: ")) << done.err;
    // Rules out a freed total of zero, so the shared data must really have returned space.
    EXPECT_FALSE(says(done, "Освобождено: 0.")) << done.err;
    for (std::size_t i = 0; i < threeCopies.size(); ++i) {
        // Reflink must keep each file's own inode and its 9000 bytes of content.
        EXPECT_EQ(statOf(threeCopies[i]).st_ino, inodes[i]);
        EXPECT_EQ(dwtest::readFile(threeCopies[i]), std::string(9000, 'a'));
    }
}

// Root's script and another account's identical private file: one file
// would let that account rewrite the script, or open its own file to all.
TEST_F(CliLinks, AHardLinkNeverJoinsFilesOfOtherOwnersOrRights)
{
    // Both files have the same content but different modes (0755 and 0700). Even when not root,
    // the rights alone must keep them apart.
    const std::string text = "#!/bin/sh\necho tidy\n";
    const std::string script = tree.write("d/bin/tidy", text);
    const std::string own = tree.write("d/home/tidy", text);
    if (TempTree::runningAsRoot()) {
        // Only root can give the script to uid 0. Otherwise both files keep the same owner and
        // only their modes differ.
        ASSERT_EQ(::lchown(script.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    const struct stat scriptBefore = statOf(script);

    CliRun done = run({"--duplicates", "--mark-copies", "--hardlink", "--yes", tree.path("d")});
    EXPECT_EQ(done.exitCode, 1) << done.err;
    EXPECT_TRUE(says(done, "разные владельцы или права, не тронут: ")) << done.err;
    EXPECT_TRUE(says(done, "Заменено жёсткими ссылками: 0.")) << done.err;
    EXPECT_FALSE(oneFile(script, own));
    const struct stat scriptAfter = statOf(script);
    EXPECT_EQ(scriptAfter.st_ino, scriptBefore.st_ino);
    EXPECT_EQ(scriptAfter.st_uid, scriptBefore.st_uid);
    // Masking with 07777 keeps the permission bits, including setuid, setgid and sticky, and drops
    // the file-type bits.
    EXPECT_EQ(scriptAfter.st_mode & 07777, 0755u);
    EXPECT_EQ(statOf(own).st_mode & 07777, 0700u);
}

TEST_F(CliLinks, OptionsThatCannotGoTogetherAreRefused)
{
    writeGroups();
    CliRun both = run({"--duplicates", "--mark-copies", "--hardlink", "--trash", tree.path("d")});
    // Conflicting actions such as --hardlink with --trash are refused with exit code 2. A link
    // action on a list other than duplicates is refused with exit code 1 and a message.
    EXPECT_EQ(both.exitCode, 2);
    CliRun otherList = run({"--size", "--larger", "1", "--mark-all", "--reflink", "--yes", tree.path("d")});
    EXPECT_EQ(otherList.exitCode, 1);
    EXPECT_TRUE(says(otherList, "только на список одинаковых файлов")) << otherList.err;
}

}  // namespace
