#include "engine/tools/trash_emptying.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using dwtest::TempTree;

namespace {

// Runs a shell command line with HOME and XDG_DATA_HOME inside the tree, so
// trash-cli sees a Trash of the test's own and never the real one.
std::string runInPrivateHome(const TempTree& tree, const std::string& command)
{
    const std::string line = "env HOME=" + tree.path("home") + " XDG_DATA_HOME=" + tree.path("home/.local/share") +
                             " " + command + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// trash-list lines about files of this tree.
std::size_t listedFromTree(const TempTree& tree)
{
    const std::string listing = runInPrivateHome(tree, "trash-list");
    std::size_t count = 0;
    for (std::size_t at = listing.find(tree.root()); at != std::string::npos; at = listing.find(tree.root(), at + 1))
        ++count;
    return count;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(TrashEmptying, EmptiesWhatTrashCliPutAndNothingElse)
{
    if (::system("command -v trash-put >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "trash-cli is not installed";
    TempTree tree;
    tree.mkdir("home/.local/share");
    const std::string baseline = runInPrivateHome(tree, "trash-list");
    tree.write("work/a.txt", "first");
    tree.write("work/folder/b.txt", "second");
    tree.write("outside/kept.txt", "stays");
    ASSERT_EQ(::symlink(tree.path("outside").c_str(), tree.path("work/link-to-outside").c_str()), 0);
    runInPrivateHome(tree, "trash-put " + tree.path("work/a.txt") + " " + tree.path("work/folder") + " " +
                               tree.path("work/link-to-outside"));
    ASSERT_EQ(listedFromTree(tree), 3u);

    const std::string homeTrash = tree.path("home/.local/share/Trash");
    const auto folders = dw::userTrashFolders(homeTrash, {}, ::geteuid());
    ASSERT_EQ(folders, std::vector<std::string>{homeTrash});
    EXPECT_EQ(dw::countTrashItems(folders), 3u);
    const dw::TrashEmptyingReport report = dw::emptyTrashFolders(folders, nullptr);
    EXPECT_EQ(report.left, 0u);
    EXPECT_FALSE(report.cancelled);

    EXPECT_EQ(listedFromTree(tree), 0u);
    EXPECT_EQ(runInPrivateHome(tree, "trash-list"), baseline);
    EXPECT_TRUE(namesIn(homeTrash + "/files").empty());
    EXPECT_TRUE(namesIn(homeTrash + "/info").empty());
    EXPECT_EQ(dwtest::readFile(tree.path("outside/kept.txt")), "stays");
    EXPECT_EQ(dw::countTrashItems(folders), 0u);
}

TEST(TrashEmptying, FindsTheTrashesOfMountedVolumesThatAreSafe)
{
    TempTree tree;
    const std::string uid = std::to_string(::geteuid());
    tree.mkdir("volume/.Trash-" + uid + "/files");
    tree.mkdir("shared/.Trash/" + uid + "/files");
    ASSERT_EQ(::chmod(tree.path("shared/.Trash").c_str(), 01777), 0);
    tree.mkdir("unsticky/.Trash/" + uid);                  // a .Trash without the sticky bit is not trusted
    tree.mkdir("elsewhere/" + uid);
    tree.mkdir("linked");  // its .Trash is a link to a sticky folder elsewhere: never followed
    ASSERT_EQ(::symlink(tree.path("elsewhere").c_str(), tree.path("linked/.Trash").c_str()), 0);
    ASSERT_EQ(::chmod(tree.path("elsewhere").c_str(), 01777), 0);
    // The tree's files belong to the test account under root; the Trash must be ours.
    for (const char* folder : {"volume/.Trash-", "shared/.Trash/", "unsticky/.Trash/", "elsewhere/"})
        ASSERT_EQ(::lchown(tree.path(folder + uid).c_str(), ::geteuid(), ::getegid()), 0);

    std::vector<dw::platform::MountEntry> mounts;
    for (const char* top : {"volume", "shared", "unsticky", "linked", "volume/"})
        mounts.push_back({"/dev/sdz1", tree.path(top), "ext4"});
    mounts.push_back({"server:/export", tree.path("elsewhere"), "nfs"});
    const auto folders = dw::userTrashFolders(tree.path("no-home-trash"), mounts, ::geteuid());
    EXPECT_EQ(folders, (std::vector<std::string>{tree.path("volume/.Trash-" + uid), tree.path("shared/.Trash/" + uid)}));

    // Another account's Trash is not the user's.
    EXPECT_TRUE(dw::userTrashFolders(tree.path("no-home-trash"), mounts, ::geteuid() + 4242).empty());
}

TEST(TrashEmptying, LeavesTheTrashFoldersAndWhatLinksPointTo)
{
    TempTree tree;
    const std::string trash = tree.path("Trash");
    tree.write("Trash/files/doc.txt", "gone");
    tree.write("Trash/info/doc.txt.trashinfo", "[Trash Info]\nPath=/x/doc.txt\n");
    tree.write("Trash/info/orphan.trashinfo", "[Trash Info]\nPath=/x/orphan\n");
    tree.write("Trash/files/undescribed/inner.txt", "gone too");
    tree.write("Trash/directorysizes", "4096 0 undescribed\n");
    tree.write("target/keep.txt", "kept");
    ASSERT_EQ(::symlink(tree.path("target").c_str(), tree.path("Trash/files/link").c_str()), 0);
    EXPECT_EQ(dw::countTrashItems({trash}), 3u);
    const dw::TrashEmptyingReport report = dw::emptyTrashFolders({trash}, nullptr);
    EXPECT_EQ(report.removed, 6u);
    EXPECT_EQ(report.left, 0u);
    EXPECT_TRUE(namesIn(trash + "/files").empty());
    EXPECT_TRUE(namesIn(trash + "/info").empty());
    std::vector<std::string> left = namesIn(trash);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"files", "info"}));
    EXPECT_EQ(dwtest::readFile(tree.path("target/keep.txt")), "kept");
}

// The question counts what the Trash holds; only that goes. An item trashed
// while it waits, or a new file under a listed name, stays with its description.
TEST(TrashEmptying, OnlyWhatWasCountedGoes)
{
    TempTree tree;
    const std::string trash = tree.path("Trash");
    tree.write("Trash/files/counted.txt", "counted");
    tree.write("Trash/info/counted.txt.trashinfo", "[Trash Info]\nPath=/x/counted.txt\n");
    tree.write("Trash/files/renamed.txt", "old");
    tree.write("Trash/info/renamed.txt.trashinfo", "[Trash Info]\nPath=/x/renamed.txt\n");
    const dw::TrashContents contents = dw::listTrashContents({trash});
    EXPECT_EQ(contents.items, 2u);

    // While the question waits: another program trashes a file, and one
    // listed name comes to hold another file.
    tree.write("Trash/files/later.txt", "trashed while asking");
    tree.write("Trash/info/later.txt.trashinfo", "[Trash Info]\nPath=/x/later.txt\n");
    ASSERT_EQ(::unlink(tree.path("Trash/files/renamed.txt").c_str()), 0);
    tree.write("Trash/files/renamed.txt", "another file");

    const dw::TrashEmptyingReport report = dw::emptyTrash(contents, nullptr);
    EXPECT_EQ(report.left, 1u) << "the file that came under a listed name";
    std::vector<std::string> files = namesIn(trash + "/files");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"later.txt", "renamed.txt"}));
    EXPECT_EQ(dwtest::readFile(tree.path("Trash/files/renamed.txt")), "another file");
    EXPECT_EQ(dwtest::readFile(tree.path("Trash/info/later.txt.trashinfo")), "[Trash Info]\nPath=/x/later.txt\n");
    EXPECT_FALSE(std::filesystem::exists(tree.path("Trash/files/counted.txt")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("Trash/info/counted.txt.trashinfo")));
    // The item that stays keeps its description.
    EXPECT_TRUE(std::filesystem::exists(tree.path("Trash/info/renamed.txt.trashinfo")));
}

namespace {

// Cancels once it shows `at`, as a signal coming at that moment would.
class CancelWhenShown : public dw::Progress {
public:
    explicit CancelWhenShown(std::string at) : at_(std::move(at)) {}
    void setFolder(const std::string& text) override
    {
        if (text == at_)
            requestCancel();
    }

private:
    std::string at_;
};

}  // namespace

// A stop that comes while an item goes never parts it from its description:
// the description goes with it, and every item left has both.
TEST(TrashEmptying, AStopNeverPartsAnItemFromItsDescription)
{
    TempTree tree;
    const std::string trash = tree.path("Trash");
    for (const std::string name : {"a", "b", "c"}) {
        tree.write("Trash/files/" + name, name);
        tree.write("Trash/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x/" + name + "\n");
    }
    const dw::TrashContents contents = dw::listTrashContents({trash});
    ASSERT_EQ(contents.entries.size(), 6u);
    // The stop comes once the second item went, before its description.
    const std::string stoppedAt = contents.entries[3].path;
    ASSERT_EQ(stoppedAt.rfind(trash + "/info/", 0), 0u);
    CancelWhenShown progress(stoppedAt);

    const dw::TrashEmptyingReport report = dw::emptyTrash(contents, &progress);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.removed, 4u);
    EXPECT_EQ(namesIn(trash + "/files").size(), 1u);
    for (const std::string& name : namesIn(trash + "/files"))
        EXPECT_TRUE(std::filesystem::exists(trash + "/info/" + name + ".trashinfo")) << name;
    EXPECT_EQ(namesIn(trash + "/info").size(), 1u);
}

TEST(TrashEmptying, StopsAtACancel)
{
    TempTree tree;
    tree.write("Trash/files/a", "1");
    tree.write("Trash/info/a.trashinfo", "i");
    dw::Progress progress;
    progress.requestCancel();
    const dw::TrashEmptyingReport report = dw::emptyTrashFolders({tree.path("Trash")}, &progress);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(dwtest::readFile(tree.path("Trash/files/a")), "1");
}

TEST(TrashEmptying, AHomeReachedThroughALinkHasItsTrashEmptied)
{
    // /home/user a link to the real home: the Trash is found at its real
    // place, where the delete (which refuses links on the way) can work.
    TempTree tree;
    tree.write("disk/user/.local/share/Trash/files/doc.txt", "gone");
    tree.write("disk/user/.local/share/Trash/info/doc.txt.trashinfo", "[Trash Info]\nPath=/x/doc.txt\n");
    ASSERT_EQ(::symlink(tree.path("disk/user").c_str(), tree.path("home").c_str()), 0);
    const uid_t owner = TempTree::runningAsRoot() ? TempTree::userUid() : ::geteuid();
    tree.ownAsUser(tree.path("home"));
    const auto folders = dw::userTrashFolders(tree.path("home/.local/share/Trash"), {}, owner);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().find(tree.path("home/")), std::string::npos) << folders.front();
    const dw::TrashEmptyingReport report = dw::emptyTrashFolders(folders, nullptr);
    EXPECT_EQ(report.removed, 2u);
    EXPECT_EQ(report.left, 0u);
    EXPECT_TRUE(namesIn(tree.path("disk/user/.local/share/Trash/files")).empty());
}

TEST(TrashEmptying, AReadOnlyFolderInTheTrashIsEmptiedToo)
{
    TempTree tree;
    tree.write("Trash/files/gomod/cache/v1/code.go", "package x");
    tree.write("Trash/info/gomod.trashinfo", "[Trash Info]\nPath=/x/gomod\n");
    ASSERT_EQ(::chmod(tree.path("Trash/files/gomod/cache/v1/code.go").c_str(), 0444), 0);
    for (const char* folder : {"Trash/files/gomod/cache/v1", "Trash/files/gomod/cache", "Trash/files/gomod"})
        ASSERT_EQ(::chmod(tree.path(folder).c_str(), 0555), 0);
    const std::string trash = tree.path("Trash");
    EXPECT_TRUE(TempTree::runAsUser([&] {
        const dw::TrashEmptyingReport report = dw::emptyTrashFolders({trash}, nullptr);
        return report.removed == 2 && report.left == 0;
    }));
    EXPECT_TRUE(namesIn(trash + "/files").empty());
}
