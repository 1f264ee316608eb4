/*
 * Checks the empty-folder search. With findEmptyFolders on, the size list carries the topmost
 * folders that hold nothing but empty folders, each with size 0. emptyFoldersOf runs a driver with
 * file listing and the size search off, and optionally with the old-files search, then returns the
 * size list's paths. The tests cover nesting, dot names, dangling links, FIFOs, empty files,
 * another mounted file system and a folder the user cannot read. holdsOnlyEmptyFolders is also
 * called directly on a folder, a link and a missing path.
 */
#include "engine/operations/file_operations_mounts.h"
#include "engine/search/empty_folders.h"
#include "engine/search/search_driver.h"
#include "recorder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace dw;
using dwtest::RowRecorder;
using dwtest::TempTree;

namespace {

// Runs a size search (and optionally the old-files search) over the tree with
// empty folders on; returns the size list's paths past the root, sorted.
std::vector<std::string> emptyFoldersOf(const TempTree& tree, RowRecorder& rows, bool alsoOld = false)
{
    SearchSettings settings;
    settings.securityLevel = 0;
    // With file listing and the size search off, the expectations need the size list to hold
    // folders alone.
    settings.findFiles = false;
    settings.bySize = false;
    settings.findEmptyFolders = true;
    settings.byDays = true;
    settings.days = 0;
    Progress progress;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    request.byMask = request.duplicates = false;
    request.old = alsoOld;
    driver.runSearch(request);
    std::vector<std::string> paths = rows.pathsOf(ResultKind::BySize, tree.root());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// nested is listed once, not its inner folders. holder has a file, so only holder/empty is listed.
// The hidden .profile fills hidden-file, so only empty-beside is listed. hidden-folder counts as a
// whole, because .git holds only empty folders. A dangling link, a FIFO and a zero-byte file each
// keep their folder off the list.
TEST(EmptyFolders, OnlyTheTopmostFoldersWithNothingButEmptyFoldersBelowAreListed)
{
    TempTree tree;
    tree.mkdir("alone");
    tree.mkdir("nested/a/b/c");
    tree.mkdir("nested/d");
    tree.write("holder/file", "x");
    tree.mkdir("holder/empty/inner");
    tree.write("hidden-file/.profile", "x");   // a dot name the walk skips still fills its folder
    tree.mkdir("hidden-file/empty-beside");
    tree.mkdir("hidden-folder/.git/objects");  // nothing but empty folders, one of them a dot name
    tree.mkdir("link/sub");
    ASSERT_EQ(::symlink("/nowhere", tree.path("link/sub/dangling").c_str()), 0);
    tree.mkdir("fifo");
    ASSERT_EQ(::mkfifo(tree.path("fifo/pipe").c_str(), 0600), 0);
    tree.writeSized("sized/zero", 0, 1);         // an empty file is no empty folder

    RowRecorder rows;
    EXPECT_EQ(emptyFoldersOf(tree, rows), (std::vector<std::string>{"alone", "hidden-file/empty-beside",
                                                                    "hidden-folder", "holder/empty", "nested"}));
    for (const auto& row : rows.of(ResultKind::BySize))
        EXPECT_EQ(row.size, 0u);
    // The direct check agrees for nested/; it is false for the folder with the dangling link and
    // for a path that does not exist.
    EXPECT_TRUE(holdsOnlyEmptyFolders(tree.path("nested/")));
    EXPECT_FALSE(holdsOnlyEmptyFolders(tree.path("link")));
    EXPECT_FALSE(holdsOnlyEmptyFolders(tree.path("missing")));
}

TEST(EmptyFolders, TheOldFilesSearchStillListsNoFolderAndTheOptionOffListsNone)
{
    TempTree tree;
    tree.mkdir("empty/below");
    tree.write("file", "x");
    tree.age("file", 400 * 24 * 3600);
    tree.age("empty", 400 * 24 * 3600);
    RowRecorder rows;
    // The aged empty folder stays on the size list and is not reported as old; only the aged file
    // is.
    EXPECT_EQ(emptyFoldersOf(tree, rows, true), std::vector<std::string>{"empty"});
    EXPECT_EQ(rows.pathsOf(ResultKind::Old, tree.root()), std::vector<std::string>{"file"});

    // Default settings leave empty folders off, so no size row may name the empty folder.
    SearchSettings settings;
    settings.securityLevel = 0;
    Progress progress;
    RowRecorder without;
    SearchDriver driver(settings, progress, without);
    SearchRequest request;
    request.scope = {tree.root()};
    request.byMask = request.duplicates = request.old = false;
    driver.runSearch(request);
    for (const auto& row : without.of(ResultKind::BySize))
        EXPECT_NE(row.path, tree.path("empty"));
}

TEST(EmptyFolders, AnotherFileSystemMountedInsideIsNeverEmpty)
{
    TempTree tree;
    tree.mkdir("holder/mnt");
    tree.mkdir("holder/plain");
    // The tmpfs mounted on mnt keeps both mnt and holder off the list, leaving only holder/plain.
    // The test is skipped when the mount cannot be made.
    auto mount = dwtest::ScopedMount::tmpfs(tree.path("holder/mnt"), ::getuid());
    if (!mount)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    RowRecorder rows;
    EXPECT_EQ(emptyFoldersOf(tree, rows), std::vector<std::string>{"holder/plain"});
}

TEST(EmptyFolders, AnUnreadableFolderIsNotEmpty)
{
    TempTree tree;
    tree.mkdir("locked/inner");
    tree.mkdir("open");
    // inner loses every permission. An ordinary user cannot look into it, so locked must not be
    // listed, and only open is.
    ASSERT_EQ(::chmod(tree.path("locked/inner").c_str(), 0), 0);
    // As root, in a child of the ordinary account, where the permission holds.
    const bool onlyOpen = TempTree::runAsUser([&] {
        RowRecorder rows;
        return emptyFoldersOf(tree, rows) == std::vector<std::string>{"open"};
    });
    ::chmod(tree.path("locked/inner").c_str(), 0700);
    EXPECT_TRUE(onlyOpen);
}

}  // namespace
