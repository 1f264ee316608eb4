#include "engine/operations/file_operations_mounts.h"
#include "engine/search/search_driver.h"
#include "recorder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <set>

using namespace dw;
using dwtest::RowRecorder;
using dwtest::TempTree;

namespace {

using Groups = std::set<std::set<std::string>>;

// Runs the duplicate search with identical folders on (or off) and returns
// the groups as sets of paths past the root, with each row's size by path.
Groups groupsOf(const TempTree& tree, bool folders, std::map<std::string, std::uint64_t>* sizes = nullptr)
{
    SearchSettings settings;
    settings.securityLevel = 0;
    settings.duplicatesExcludeDirs.clear();
    settings.findDuplicateFolders = folders;
    Progress progress;
    RowRecorder rows;
    SearchDriver driver(settings, progress, rows);
    SearchRequest request;
    request.scope = {tree.root()};
    request.byMask = request.bySize = request.old = false;
    driver.runSearch(request);
    std::map<std::uint32_t, std::set<std::string>> byNumber;
    for (const auto& row : rows.of(ResultKind::Duplicates)) {
        const std::string relative = row.path.substr(tree.root().size());
        byNumber[row.group].insert(relative);
        if (sizes)
            (*sizes)[relative] = row.size;
    }
    Groups groups;
    for (auto& [number, members] : byNumber)
        groups.insert(members);
    return groups;
}

void writeTree(TempTree& tree, const std::string& top)
{
    tree.write(top + "/a.txt", "first file");
    tree.write(top + "/sub/b.txt", "second file");
    tree.write(top + "/sub/deep/c.txt", "third");
    tree.mkdir(top + "/sub/empty");
}

TEST(IdenticalFolders, NestedIdenticalTreesListOnlyTheTopPairAndNoneOfTheirFiles)
{
    TempTree tree;
    writeTree(tree, "one");
    writeTree(tree, "two");
    tree.write("loose/a-copy", "first file");  // a third copy outside the folders: its group loses them
    tree.write("loose/b-copy", "second file");
    tree.write("other/b-again", "second file");
    std::map<std::string, std::uint64_t> sizes;
    EXPECT_EQ(groupsOf(tree, true, &sizes), (Groups{{"one", "two"}, {"loose/b-copy", "other/b-again"}}));
    EXPECT_EQ(sizes["one"], 10u + 11u + 5u);
    // Without the option, the files come as file groups.
    EXPECT_EQ(groupsOf(tree, false).size(), 3u);
}

TEST(IdenticalFolders, OneByteOneNameOneEmptyFolderOrADotFileMakesThemDiffer)
{
    TempTree tree;
    tree.write("byte1/x", "hello");
    tree.write("byte1/y", "shared y");
    tree.write("byte2/x", "hellp");
    tree.write("byte2/y", "shared y");
    tree.write("name1/x", "named");
    tree.write("name2/z", "named");
    tree.write("extra1/x", "extra");
    tree.write("extra2/x", "extra");
    tree.mkdir("extra2/more");
    tree.write("dot1/x", "dotted");
    tree.write("dot2/x", "dotted");
    tree.write("dot2/.config", "unseen by the walk");
    tree.mkdir("only-empty1/e");  // no file at all: empty folders, not identical ones
    tree.mkdir("only-empty2/e");
    EXPECT_EQ(groupsOf(tree, true), (Groups{{"byte1/y", "byte2/y"},
                                            {"name1/x", "name2/z"},
                                            {"extra1/x", "extra2/x"},
                                            {"dot1/x", "dot2/x"}}));
}

TEST(IdenticalFolders, AHardLinkInsideIsTheSameBytesAndCountsOnce)
{
    TempTree tree;
    tree.write("plain/p", "link me");
    tree.write("plain/q", "link me");
    tree.write("linked/p", "link me");
    ASSERT_EQ(::link(tree.path("linked/p").c_str(), tree.path("linked/q").c_str()), 0);
    std::map<std::string, std::uint64_t> sizes;
    EXPECT_EQ(groupsOf(tree, true, &sizes), (Groups{{"plain", "linked"}}));
    EXPECT_EQ(sizes["plain"], 14u);
    EXPECT_EQ(sizes["linked"], 7u);
}

TEST(IdenticalFolders, LinksInsideAreComparedAsLinksAndNeverFollowed)
{
    TempTree tree;
    for (const char* top : {"l1", "l2", "other-target", "missing-link"}) {
        tree.write(std::string(top) + "/x", "with link");
        tree.mkdir(std::string(top) + "/sub");
    }
    for (const char* top : {"l1", "l2"}) {
        ASSERT_EQ(::symlink("x", tree.path(std::string(top) + "/to-x").c_str()), 0);
        // A link to a folder holding something else: followed, it would make them differ.
        ASSERT_EQ(::symlink(tree.path(std::string("far-") + top).c_str(), tree.path(std::string(top) + "/sub/far").c_str()),
                  0);
    }
    tree.write("far-l1/q", "one thing");
    tree.write("far-l2/q", "another thing");
    // The same names, but one link points elsewhere by its text.
    ASSERT_EQ(::symlink("./x", tree.path("other-target/to-x").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("far-l1").c_str(), tree.path("other-target/sub/far").c_str()), 0);
    EXPECT_EQ(groupsOf(tree, true), (Groups{{"other-target/x", "missing-link/x", "l1/x", "l2/x"}})) << "the links differ";

    ASSERT_EQ(::unlink(tree.path("l2/sub/far").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("far-l1").c_str(), tree.path("l2/sub/far").c_str()), 0);
    ASSERT_EQ(::unlink(tree.path("other-target/to-x").c_str()), 0);
    ASSERT_EQ(::symlink("x", tree.path("other-target/to-x").c_str()), 0);
    // Now every link has the same text in the three folders; the fourth lacks them.
    EXPECT_EQ(groupsOf(tree, true), (Groups{{"l1", "l2", "other-target"}}));
}

TEST(IdenticalFolders, ASpecialFileInsideKeepsTheFolderOut)
{
    TempTree tree;
    tree.write("f1/x", "with fifo");
    tree.write("f2/x", "with fifo");
    ASSERT_EQ(::mkfifo(tree.path("f1/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(tree.path("f2/pipe").c_str(), 0600), 0);
    EXPECT_EQ(groupsOf(tree, true), (Groups{{"f1/x", "f2/x"}}));
}

// One file seen in two folders (a hard link, or one folder's file
// bind-mounted over the other's) is one file, never its own twin: the
// folders are not identical, and deleting either would free nothing.
TEST(IdenticalFolders, OneFileSeenInBothThroughAHardLinkOrABindMountMakesNoTwins)
{
    for (const bool bind : {false, true}) {
        SCOPED_TRACE(bind ? "bind mount" : "hard link");
        if (bind && ::geteuid() != 0) {
            std::cout << "bind mounts need root: that half is skipped\n";
            continue;
        }
        TempTree tree;
        tree.write("a/x", "one file");
        tree.write("a/y", "copied");
        tree.write("b/y", "copied");
        std::unique_ptr<dwtest::ScopedMount> mounted;
        if (bind) {
            tree.write("b/x", "one file");
            mounted = dwtest::ScopedMount::bind(tree.path("a/x"), tree.path("b/x"));
            ASSERT_TRUE(mounted);
        } else {
            ASSERT_EQ(::link(tree.path("a/x").c_str(), tree.path("b/x").c_str()), 0);
        }
        EXPECT_EQ(groupsOf(tree, true), (Groups{{"a/y", "b/y"}}));
    }
}

}  // namespace
