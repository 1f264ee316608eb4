// The private name a delete gives an entry before it goes: the check after
// the rename, the way back when it fails, and what a killed run left under
// such a name, finished by the next cleaning.

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations_tree.h"
#include "engine/tools/cleanup_fixtures.h"
#include "engine/tools/temp_cleaning.h"
#include "engine/tools/unfinished_deletes.h"

#include "engine/operations/file_operations_fixtures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using dwtest::TempTree;

namespace {

bool exchangeAt(int folderFd, const std::string& a, const std::string& b)
{
    return ::renameat2(folderFd, a.c_str(), folderFd, b.c_str(), RENAME_EXCHANGE) == 0;
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<std::string> privateNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(dw::kPrivateNamePrefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A test's watch on the private rename, taken away when the test ends.
struct ScopedWatch {
    explicit ScopedWatch(dw::PrivateRenameWatch watch) { dw::watchPrivateRenameForTests(std::move(watch)); }
    ~ScopedWatch() { dw::watchPrivateRenameForTests({}); }
};

// The pid of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return pid;
}

// Gives the file at `relative` the private name a delete of process `pid`
// would have given the entry `inode`; returns its new path.
std::string leaveUnderPrivateName(TempTree& tree, const std::string& relative, pid_t pid, ino_t inode)
{
    const std::string path = tree.path(relative);
    const std::string hidden = path.substr(0, path.rfind('/') + 1) + dw::kPrivateNamePrefix + std::to_string(pid) +
                               "-7-" + std::to_string(inode);
    EXPECT_EQ(std::rename(path.c_str(), hidden.c_str()), 0);
    return hidden;
}

}  // namespace

// Another program exchanges the private name with an unmarked file right
// after the rename: the check of the private name refuses it, the unmarked
// file goes back under the marked name, and nothing is removed.
TEST(PrivateNames, TheCheckAfterThePrivateRenameRefusesAnExchangedEntry)
{
    TempTree tree;
    const std::string marked = tree.write("folder/marked", "marked");
    const std::string unmarked = tree.write("folder/unmarked", "unmarked");
    const dw::tree::Fd folder(::open(tree.path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int swaps = 0;
    ScopedWatch watch(
        [&](int folderFd, const std::string& hidden) { swaps += exchangeAt(folderFd, hidden, "unmarked"); });

    EXPECT_EQ(dw::removeChecked(folder.get(), "marked", statOf(marked)), dw::Removal::Changed);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(dwtest::readFile(marked), "unmarked");
    EXPECT_EQ(dwtest::readFile(unmarked), "marked");
    EXPECT_TRUE(privateNamesIn(tree.path("folder")).empty());
}

// The same exchange, and a new file takes the marked name before the entry
// can go back: it is never replaced; the unmarked file stays whole under the
// private name, which no later cleaning takes for an unfinished delete.
TEST(PrivateNames, GoingBackNeverReplacesANameTakenMeanwhile)
{
    TempTree tree;
    const std::string marked = tree.write("folder/marked", "marked");
    tree.write("folder/unmarked", "unmarked");
    const dw::tree::Fd folder(::open(tree.path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ScopedWatch watch([&](int folderFd, const std::string& hidden) {
        (void)exchangeAt(folderFd, hidden, "unmarked");
        tree.write("folder/marked", "saved meanwhile");
    });

    EXPECT_EQ(dw::removeChecked(folder.get(), "marked", statOf(marked)), dw::Removal::Changed);
    EXPECT_EQ(dwtest::readFile(marked), "saved meanwhile");
    const std::vector<std::string> kept = privateNamesIn(tree.path("folder"));
    ASSERT_EQ(kept.size(), 1u);
    const std::string hidden = tree.path("folder/" + kept.front());
    EXPECT_EQ(dwtest::readFile(hidden), "unmarked");
    // Even once this process has ended, the name holds another entry than it was given for.
    const struct stat st = statOf(hidden);
    const auto parts = dw::privateNameParts(kept.front());
    ASSERT_TRUE(parts);
    EXPECT_NE(parts->inode, st.st_ino);
    EXPECT_EQ(parts->pid, ::getpid());
}

// Only a name given by an ended process to the very entry it holds, of the
// user's, is an unfinished delete; the cleaning finishes it whatever its
// age, and the folder it kept from being empty goes too.
TEST(PrivateNames, TheCleaningFinishesWhatAKilledDeleteLeft)
{
    TempTree tree;
    const pid_t ended = endedProcess();
    auto inodeOf = [&](const std::string& relative) { return statOf(tree.path(relative)).st_ino; };
    tree.write("tmp/held/a", "half deleted");
    const std::string finished = leaveUnderPrivateName(tree, "tmp/held/a", ended, inodeOf("tmp/held/a"));
    tree.write("tmp/b", "another entry under the name");
    const std::string other = leaveUnderPrivateName(tree, "tmp/b", ended, inodeOf("tmp/b") + 1);
    tree.write("tmp/c", "a delete under way");
    const std::string running = leaveUnderPrivateName(tree, "tmp/c", ::getpid(), inodeOf("tmp/c"));
    tree.mkdir("tmp/d");
    const std::string emptyFolder = leaveUnderPrivateName(tree, "tmp/d", ended, inodeOf("tmp/d"));
    tree.write("tmp/.hidden", "a dot name of someone else's");
    tree.age("tmp/held", dwtest::kTwoDays);

    const auto collected = dw::collectTargets({tree.path("tmp")}, dwtest::rulesForTree());
    std::vector<std::string> paths = dwtest::pathsOf(collected);
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = {finished, tree.path("tmp/held"), emptyFolder};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    dwtest::ScriptedPrompts prompts;
    const dw::OperationReport report =
        dw::removeCollected(collected, dwtest::rulesForTree(), dw::TempDisposal::Delete, prompts);
    EXPECT_EQ(report.done, 3u);
    EXPECT_TRUE(report.left.empty());
    for (const std::string& gone : {finished, tree.path("tmp/held"), emptyFolder})
        EXPECT_FALSE(dwtest::exists(gone)) << gone;
    for (const std::string& stays : {other, running, tree.path("tmp/.hidden")})
        EXPECT_TRUE(dwtest::exists(stays)) << stays;

    // Another account's entry under such a name is not the user's to finish.
    EXPECT_FALSE(dw::isUnfinishedDelete(std::filesystem::path(other).filename().string(), statOf(other),
                                        dwtest::treeOwner() + 1));
}
