/*
 * Runs the command-line program on temporary trees and checks what its delete, trash, dry-run,
 * keep and session options do to the files and what they print. The fixture gives each run a home
 * of its own (HOME and XDG_DATA_HOME point inside the tree) and adds the settings file and the low
 * security option to every argument list. writeGroups makes two groups of identical files and one
 * file with no copy. Tests compare the files left with existing(), read the private Trash through
 * trash-list, and match the program's standard error and output against the expected texts.
 */
#include "cli/cli_run.h"
#include "engine/operations/operation_texts.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using dwtest::exists;
using dwtest::CliEnvironment;
using dwtest::CliRun;
using dwtest::runCli;
using dwtest::TempTree;

namespace {

// The blocks `path` holds now.
std::uint64_t allocated(const std::string& path)
{
    // lstat measures the entry itself, not a link's target. st_blocks counts 512-byte units. On
    // failure the EXPECT records it and the zeroed struct gives 0.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

}  // namespace

namespace {

// Keeps the paths that still exist, in their given order.
std::vector<std::string> existing(const std::vector<std::string>& paths)
{
    std::vector<std::string> result;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(result), exists);
    return result;
}

// Lets path lists be compared whatever order the program or the walk produced them in.
std::vector<std::string> sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// Every run gets a home of its own, so the user's Trash is never touched.
class CliActions : public ::testing::Test {
protected:
    // The settings and the security level go after the caller's arguments. The input descriptor is
    // passed on to the run's environment.
    CliRun run(std::vector<std::string> args, int input = -1)
    {
        args.insert(args.end(), {"--settings", ini, "--security", "low"});
        return runCli(tree, args, environment(input));
    }

    CliEnvironment environment(int input = -1) const
    {
        // Both variables point into the tree, so the Trash the program uses, and the one
        // trash-list reads, live under this home.
        return {{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"}, input, {}};
    }

    // The original paths trash-list reports for the private Trash.
    std::vector<std::string> trashed() const
    {
        // Runs trash-list with the same environment, so it reads the same private Trash. Each
        // line's original path starts after the first " /".
        CliRun list = dwtest::runProgram(tree, "trash-list", {}, environment());
        std::vector<std::string> paths;
        for (const std::string& line : dwtest::split(list.out)) {
            auto slash = line.find(" /");
            if (slash != std::string::npos)
                paths.push_back(line.substr(slash + 1));
        }
        return sorted(paths);
    }

    // Three copies of one file, two of another, and a file of its own.
    void writeGroups()
    {
        // tree.write takes the part after the tree's root, so the full paths in the fixture serve
        // both for writing and for checks.
        for (const auto& path : threeCopies)
            tree.write(path.substr(tree.root().size()), "three copies of this");
        for (const auto& path : twoCopies)
            tree.write(path.substr(tree.root().size()), "two copies");
        tree.write("d/unique", "one of a kind");
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    std::string ini = dwtest::settingsFile(tree);
    // One copy of each group sits in d/sub, so the copies differ in depth and path length.
    std::vector<std::string> threeCopies = {tree.path("d/a1"), tree.path("d/sub/a2"), tree.path("d/a3")};
    std::vector<std::string> twoCopies = {tree.path("d/b1"), tree.path("d/sub/b2")};
};

// Without --yes and without a terminal to ask, the first run refuses, exits 1, names --yes, and
// leaves all five copies. The blocks are measured before the second run, since a file that has
// gone to the Trash can no longer be measured at its path. Two of the three and one of the two are
// marked, so three objects move and nothing is freed yet; the text names the space the gone files
// held.
TEST_F(CliActions, MarkedCopiesGoToTheTrashOnlyWithYesWhenNoTerminalAsks)
{
    writeGroups();
    CliRun refused = run({"--duplicates", "--mark-copies", "--trash", tree.path("d")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_EQ(existing(threeCopies).size(), 3u);
    EXPECT_EQ(existing(twoCopies).size(), 2u);

    std::map<std::string, std::uint64_t> blocks;
    for (const auto& path : threeCopies)
        blocks[path] = allocated(path);
    for (const auto& path : twoCopies)
        blocks[path] = allocated(path);
    CliRun done = run({"--duplicates", "--mark-copies", "--trash", "--yes", tree.path("d")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    std::uint64_t trashedBlocks = 0;
    for (const auto& [path, size] : blocks)
        if (!exists(path))
            trashedBlocks += size;
    EXPECT_NE(done.err.find("Перемещено в корзину объектов: 3\nОсвобождено: 0 байт\nМесто (" +
                            dw::sizeInWords(trashedBlocks) + ") освободится, когда корзина будет очищена.\n"),
              std::string::npos)
        << done.err;
    // Both groups are still listed after the move.
    EXPECT_NE(done.out.find("== Одинаковые (2) =="), std::string::npos) << done.out;
    EXPECT_EQ(existing(threeCopies).size(), 1u);
    EXPECT_EQ(existing(twoCopies).size(), 1u);
    EXPECT_TRUE(exists(tree.path("d/unique")));
    std::vector<std::string> gone;
    for (const auto& path : threeCopies)
        if (!exists(path))
            gone.push_back(path);
    for (const auto& path : twoCopies)
        if (!exists(path))
            gone.push_back(path);
    // The Trash holds exactly the files that went, under their original paths.
    EXPECT_EQ(trashed(), sorted(gone));
}

// The second of the two copies gets another name outside the searched folder, so removing it frees
// no blocks. A dry run first shows which copies are marked, since the default rule keeps whichever
// copy the walk lists first. The expected sum adds the marked copies of the three. From the two,
// twoCopies[0] adds its blocks only when the linked copy is the one kept.
TEST_F(CliActions, ADeleteSaysWhatItFreedCountingAHardLinkedFileOnce)
{
    writeGroups();
    // One marked copy has another name outside the scope: deleting it frees nothing.
    ASSERT_EQ(::link(twoCopies[1].c_str(), tree.path("outside-link").c_str()), 0);
    CliRun listed = run({"--duplicates", "--mark-copies", "--dry-run", "--delete", tree.path("d")});
    std::uint64_t expected = 0;
    for (const auto& path : sorted(threeCopies))
        if (listed.err.find("удалить: " + path + "\n") != std::string::npos)
            expected += allocated(path);
    const bool linkedGoes = listed.err.find("удалить: " + twoCopies[1] + "\n") != std::string::npos;
    if (!linkedGoes)
        expected += allocated(twoCopies[0]);
    CliRun done = run({"--duplicates", "--mark-copies", "--delete", "--yes", tree.path("d")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.err.find("Удалено объектов: 3\n" + dw::freedText(expected) + "\n"),
              std::string::npos)
        << done.err << "expected " << expected;
    // A plain delete never mentions the Trash.
    EXPECT_EQ(done.err.find("корзин"), std::string::npos) << done.err;
}

// Three identical files with different ages (100, 10000 and 5000 seconds back) and path lengths.
// The fdupes listing's first line is the copy the walk lists first, which the default and =first
// rules keep. The files are written again before each rule, because each delete leaves only one of
// them.
TEST_F(CliActions, EachKeepRuleKeepsItsCopy)
{
    const std::vector<std::string> copies = {tree.path("k/deep/folder/newest"), tree.path("k/oldest-of-all"),
                                             tree.path("k/s")};
    auto write = [&] {
        for (const auto& path : copies)
            tree.write(path.substr(tree.root().size()), "same bytes");
        tree.age("k/deep/folder/newest", 100);
        tree.age("k/oldest-of-all", 10000);
        tree.age("k/s", 5000);
    };
    write();
    CliRun listed = run({"--duplicates", "--format", "fdupes", tree.path("k")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string first = dwtest::split(listed.out).front();

    for (const auto& [rule, kept] : std::vector<std::pair<std::string, std::string>>{
             {"--mark-copies", first},
             {"--mark-copies=first", first},
             {"--mark-copies=oldest", copies[1]},
             {"--mark-copies=newest", copies[0]},
             {"--mark-copies=shortest", copies[2]}}) {
        write();
        CliRun done = run({"--duplicates", rule, "--delete", "--yes", tree.path("k")});
        EXPECT_EQ(done.exitCode, 0) << rule << '\n' << done.err;
        EXPECT_EQ(existing(copies), std::vector<std::string>{kept}) << rule;
        EXPECT_NE(done.err.find("Удалено объектов: 2"), std::string::npos) << done.err;
    }
}

// The copy in k/ref is neither the oldest, the newest nor the shortest of its group, yet it must
// stay under every rule. k/ref-not lies outside k/ref/ (note the trailing slash), so the second
// group is chosen by its rule alone: other-1 is the oldest and the shortest, other-2 the newest.
// The default rule depends on the walk, so only the count is checked for it.
TEST_F(CliActions, KeepInKeepsTheCopyInsideTheFolderUnderEveryRule)
{
    // Group one has a copy in the kept folder that no rule would choose;
    // group two has none there, so its rule chooses as usual.
    const std::vector<std::string> withKept = {tree.path("k/first"), tree.path("k/ref/deep/middle-age"),
                                               tree.path("k/z")};
    const std::vector<std::string> withoutKept = {tree.path("k/other-1"), tree.path("k/ref-not/other-2")};
    auto write = [&] {
        for (const auto& path : withKept)
            tree.write(path.substr(tree.root().size()), "kept in ref");
        for (const auto& path : withoutKept)
            tree.write(path.substr(tree.root().size()), "not in ref");
        tree.age("k/first", 10000);
        tree.age("k/ref/deep/middle-age", 5000);
        tree.age("k/z", 100);
        tree.age("k/other-1", 10000);
        tree.age("k/ref-not/other-2", 100);
    };
    for (const auto& [rule, keptOther] : std::vector<std::pair<std::string, std::string>>{
             {"--mark-copies", ""},  // whichever the walk listed first
             {"--mark-copies=oldest", withoutKept[0]},
             {"--mark-copies=newest", withoutKept[1]},
             {"--mark-copies=shortest", withoutKept[0]}}) {
        write();
        CliRun done = run({"--duplicates", rule, "--keep-in", tree.path("k/ref") + "/", "--delete", "--yes",
                           tree.path("k")});
        EXPECT_EQ(done.exitCode, 0) << rule << '\n' << done.err;
        EXPECT_EQ(existing(withKept), std::vector<std::string>{withKept[1]}) << rule;
        EXPECT_EQ(existing(withoutKept).size(), 1u) << rule;
        if (!keptOther.empty()) {
            EXPECT_EQ(existing(withoutKept), std::vector<std::string>{keptOther}) << rule;
        }
    }
    // --keep-in without an action is a usage error with exit 2, and the message names the option.
    CliRun alone = run({"--duplicates", "--keep-in", tree.path("k/ref"), tree.path("k")});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("--keep-in"), std::string::npos) << alone.err;
}

// z/empty holds only folders, so it is listed as one empty folder and its inner a is not.
// z/full/inner is empty although its parent is not, which makes two rows. Deleting them leaves the
// file in z/full alone.
TEST_F(CliActions, EmptyFoldersAreListedTopmostAndDeletedWhileEmpty)
{
    tree.mkdir("z/empty/a/b");
    tree.write("z/full/file", "x");
    tree.mkdir("z/full/inner");
    CliRun listed = run({"--size", "--empty-folders", tree.path("z")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("== По размеру (2) =="), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(tree.path("z/empty") + "\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(tree.path("z/full/inner") + "\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(tree.path("z/empty/a")), std::string::npos) << listed.out;

    CliRun deleted = run({"--size", "--empty-folders", "--mark-all", "--delete", "--yes", tree.path("z")});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_FALSE(exists(tree.path("z/empty")));
    EXPECT_FALSE(exists(tree.path("z/full/inner")));
    EXPECT_EQ(dwtest::readFile(tree.path("z/full/file")), "x");

    // --empty-folders goes with --size only; with --duplicates it is a usage error.
    CliRun wrong = run({"--duplicates", "--empty-folders", tree.path("z")});
    EXPECT_EQ(wrong.exitCode, 2);
}

// Two folders with equal files and a relative symbolic link each are listed as two folder rows in
// one group. The delete removes one folder whole, and the one that stays keeps both files and the
// link.
TEST_F(CliActions, IdenticalFoldersComeAsFolderRowsAndTheMarkedOneIsDeletedOnceProved)
{
    for (const char* top : {"w/one", "w/two"}) {
        tree.write(std::string(top) + "/a", "folder file a");
        tree.write(std::string(top) + "/sub/b", "folder file b");
        ASSERT_EQ(::symlink("../a", tree.path(std::string(top) + "/sub/link").c_str()), 0);
    }
    CliRun listed = run({"--duplicates", "--duplicate-folders", tree.path("w")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("== Одинаковые (2) =="), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(tree.path("w/one") + "\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(tree.path("w/two") + "\n"), std::string::npos) << listed.out;

    // The folders are compared again when the delete acts: one goes whole, the other stays.
    CliRun deleted = run({"--duplicates", "--duplicate-folders", "--mark-copies", "--delete", "--yes", tree.path("w")});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    const bool oneStays = exists(tree.path("w/one"));
    const std::string stays = tree.path(oneStays ? "w/one" : "w/two");
    EXPECT_FALSE(exists(tree.path(oneStays ? "w/two" : "w/one"))) << deleted.err;
    EXPECT_EQ(dwtest::readFile(stays + "/a"), "folder file a");
    EXPECT_EQ(dwtest::readFile(stays + "/sub/b"), "folder file b");
    EXPECT_TRUE(exists(stays + "/sub/link"));

    // --duplicate-folders goes with --duplicates only; with --size it is a usage error.
    CliRun wrong = run({"--size", "--duplicate-folders", tree.path("w")});
    EXPECT_EQ(wrong.exitCode, 2);
}

// With the shortest rule, d/a1 and d/b1 stay, and each of the three marked paths is printed after
// the action's verb, while the kept ones are not named at all. No file changes and nothing reaches
// the Trash for either action.
TEST_F(CliActions, DryRunSaysWhatWouldGoAndChangesNothing)
{
    writeGroups();
    for (const char* action : {"--delete", "--trash"}) {
        CliRun dry = run({"--duplicates", "--mark-copies=shortest", action, "--dry-run", tree.path("d")});
        EXPECT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_EQ(existing(threeCopies).size(), 3u);
        EXPECT_EQ(existing(twoCopies).size(), 2u);
        const std::string verb = std::string(action) == "--delete" ? "удалить: " : "в корзину: ";
        for (const auto& path : {threeCopies[1], threeCopies[2], twoCopies[1]})
            EXPECT_NE(dry.err.find(verb + path + '\n'), std::string::npos) << dry.err;
        for (const auto& path : {threeCopies[0], twoCopies[0]})
            EXPECT_EQ(dry.err.find(path), std::string::npos) << dry.err;
    }
    EXPECT_TRUE(trashed().empty());

    // Marks without an action only show in the JSON rows.
    CliRun marked = run({"--duplicates", "--mark-copies", "--format", "json", tree.path("d")});
    EXPECT_EQ(marked.exitCode, 0) << marked.err;
    std::size_t checked = 0;
    for (auto at = marked.out.find("\"checked\": true"); at != std::string::npos;
         at = marked.out.find("\"checked\": true", at + 1))
        ++checked;
    EXPECT_EQ(checked, 3u) << marked.out;
    EXPECT_EQ(existing(threeCopies).size(), 3u);

    // Nothing marked: nothing to do, and that is no failure.
    CliRun idle = run({"--duplicates", "--delete", "--yes", tree.path("d")});
    EXPECT_EQ(idle.exitCode, 0) << idle.err;
    EXPECT_EQ(existing(threeCopies).size(), 3u);
}

// --mark-all marks every copy of both groups, so the guard refuses both: exit 1, each path printed
// with a two-space indent, and no deletion at all.
TEST_F(CliActions, GroupWithEveryCopyMarkedIsKeptUnlessAllowed)
{
    writeGroups();
    CliRun refused = run({"--duplicates", "--mark-all", "--delete", "--yes", tree.path("d")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(existing(threeCopies).size(), 3u);
    EXPECT_EQ(existing(twoCopies).size(), 2u);
    EXPECT_EQ(refused.err.find("Удалено"), std::string::npos) << refused.err;
    for (const auto& path : threeCopies)
        EXPECT_NE(refused.err.find("  " + path + '\n'), std::string::npos) << refused.err;
    for (const auto& path : twoCopies)
        EXPECT_NE(refused.err.find("  " + path + '\n'), std::string::npos);

    // The guard holds per group: marks elsewhere still act.
    CliRun mixed = run({"--mask", "--duplicates", "--masks", "uniq*", "--mark-all", "--delete", "--yes", tree.path("d")});
    EXPECT_EQ(mixed.exitCode, 1) << mixed.err;
    EXPECT_FALSE(exists(tree.path("d/unique")));
    EXPECT_EQ(existing(threeCopies).size(), 3u);

    // --allow-all-copies lifts the guard: every copy goes and no groups are left.
    CliRun allowed = run({"--duplicates", "--mark-all", "--delete", "--yes", "--allow-all-copies", tree.path("d")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_TRUE(existing(threeCopies).empty());
    EXPECT_TRUE(existing(twoCopies).empty());
    EXPECT_NE(allowed.out.find("== Одинаковые (0) =="), std::string::npos);
}

// A session saved from a search is loaded, marked and acted on without searching again. The
// all-copies guard refuses it just as it would searched groups. After a delete that saves a new
// session, reloading that session lists only the survivors, one from each group; the empty lines
// between groups are dropped before comparing.
TEST_F(CliActions, LoadedSessionIsMarkedActedOnAndSavedWithWhatIsLeft)
{
    writeGroups();
    const std::string before = tree.path("before.dwx"), after = tree.path("after.dwx");
    ASSERT_EQ(run({"--duplicates", "--save-session", before, tree.path("d")}).exitCode, 0);

    // Loaded groups are guarded like searched ones.
    CliRun refused = run({"--load-session", before, "--mark-all", "--delete", "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(existing(threeCopies).size() + existing(twoCopies).size(), 5u);

    CliRun done = run({"--load-session", before, "--mark-copies", "--delete", "--yes", "--save-session", after});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    std::vector<std::string> left = existing(threeCopies);
    ASSERT_EQ(left.size(), 1u);
    std::vector<std::string> leftOfTwo = existing(twoCopies);
    ASSERT_EQ(leftOfTwo.size(), 1u);
    left.push_back(leftOfTwo.front());

    CliRun reloaded = run({"--load-session", after, "--format", "fdupes"});
    EXPECT_EQ(reloaded.exitCode, 0) << reloaded.err;
    std::vector<std::string> rows;
    for (const std::string& line : dwtest::split(reloaded.out))
        if (!line.empty())
            rows.push_back(line);
    EXPECT_EQ(sorted(rows), sorted(left)) << reloaded.out;
}

// The reply is written to the pseudo-terminal's master before the run, so it waits as input, and
// the slave is passed to the program as its terminal.
TEST_F(CliActions, AtATerminalOneQuestionDecides)
{
    writeGroups();
    auto answer = [&](const std::string& reply) {
        int master = -1, slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(::write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        CliRun result = run({"--duplicates", "--mark-copies", "--delete", tree.path("d")}, slave);
        ::close(slave);
        ::close(master);
        return result;
    };
    CliRun no = answer("n\n");
    EXPECT_EQ(no.exitCode, 1);
    // Each marked copy takes one block of its file system, as the lists count it.
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(tree.root().c_str(), &volume), 0);
    // f_frsize is the fragment size, and f_bsize stands in when it is 0. The question names three
    // objects and three blocks' worth of space.
    const std::uint64_t block = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    EXPECT_NE(no.err.find("Удалить 3 объекта (" + dw::sizeInWords(3 * block) + ")? [д/Н]"), std::string::npos)
        << no.err;
    EXPECT_EQ(existing(threeCopies).size(), 3u);
    // The Russian "no" and a bare Enter keep everything too.
    EXPECT_EQ(answer("н\n").exitCode, 1);
    EXPECT_EQ(answer("\n").exitCode, 1);
    EXPECT_EQ(existing(threeCopies).size(), 3u);

    CliRun yes = answer("да\n");
    EXPECT_EQ(yes.exitCode, 0) << yes.err;
    EXPECT_EQ(existing(threeCopies).size(), 1u);
    EXPECT_EQ(existing(twoCopies).size(), 1u);
}

// The locked folder is read-only, so an unprivileged account cannot remove its entry, and the run
// is made as such an account because root would pass the permission check. The shortest rule keeps
// f/c and marks locked/c. The run must exit 1, name the path it could not delete, and leave both
// files.
TEST_F(CliActions, AFileThatCannotGoIsNamedAndFailsTheRun)
{
    tree.write("f/c", "same");
    const std::string locked = tree.write("locked/c", "same");
    ::chmod(tree.path("locked").c_str(), 0555);
    TempTree tools;
    CliEnvironment asUser = environment();
    asUser.program = dwtest::cliForUser(tools);
    EXPECT_TRUE(TempTree::runAsUser([&] {
        CliRun done = runCli(tree, {"--duplicates", "--mark-copies=shortest", "--delete", "--yes", tree.path(""),
                                    "--settings", ini, "--security", "low"},
                             asUser);
        return done.exitCode == 1 && done.err.find("не удалось удалить: " + locked + '\n') != std::string::npos &&
               exists(locked) && exists(tree.path("f/c"));
    }));
}

}  // namespace
