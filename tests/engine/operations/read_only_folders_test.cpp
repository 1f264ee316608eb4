#include "engine/operations/own_delete.h"

#include "engine/operations/file_operations_fixtures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using dwtest::TempTree;

namespace {

// A tree as a module cache or an unpacked archive leaves it: every folder,
// the top one too, and every file without the write bit.
void makeReadOnlyTree(TempTree& tree, const std::string& top)
{
    tree.write(top + "/go.mod", "module example");
    tree.write(top + "/sub/deep/code.go", "package deep");
    for (const std::string& file : {top + "/go.mod", top + "/sub/deep/code.go"})
        ASSERT_EQ(::chmod(tree.path(file).c_str(), 0444), 0);
    for (const std::string& folder : {top + "/sub/deep", top + "/sub", top})
        ASSERT_EQ(::chmod(tree.path(folder).c_str(), 0555), 0);
}

}  // namespace

TEST(ReadOnlyFolders, AReadOnlyFolderOfOurOwnIsDeletedWholeTopFolderIncluded)
{
    TempTree tree;
    makeReadOnlyTree(tree, "cache/mod/example.com@v1");
    const std::string top = tree.path("cache/mod/example.com@v1");
    EXPECT_TRUE(TempTree::runAsUser([&] { return dw::deletePermanently(top, nullptr) == dw::DeleteOutcome::Deleted; }));
    EXPECT_FALSE(dwtest::exists(top));
    EXPECT_TRUE(dwtest::exists(tree.path("cache/mod")));
}

TEST(ReadOnlyFolders, AFolderThatStaysGetsItsModeBack)
{
    TempTree tree;
    makeReadOnlyTree(tree, "archive");
    // Another account's folder inside keeps the folders holding it (as root;
    // as an ordinary user a sticky folder of someone else's is out of reach).
    // A folder, not a file: a file that cannot go abandons the rest, and
    // whether our files went first would hang on the listing order.
    if (!TempTree::runningAsRoot())
        GTEST_SKIP() << "needs root to give a folder to another account";
    ASSERT_EQ(::chmod(tree.path("archive/sub/deep").c_str(), 0755), 0);
    tree.mkdir("archive/sub/deep/theirs");
    ASSERT_EQ(::lchown(tree.path("archive/sub/deep/theirs").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(tree.path("archive/sub/deep").c_str(), 01777), 0);
    ASSERT_EQ(::lchown(tree.path("archive/sub/deep").c_str(), 0, 0), 0);
    const std::string top = tree.path("archive");
    EXPECT_TRUE(TempTree::runAsUser([&] { return dw::deletePermanently(top, nullptr) == dw::DeleteOutcome::Failed; }));
    for (const std::string& kept : {std::string("archive"), std::string("archive/sub")}) {
        struct stat st {};
        ASSERT_EQ(::lstat(tree.path(kept).c_str(), &st), 0) << kept;
        EXPECT_EQ(st.st_mode & 07777, 0555u) << kept;
    }
    EXPECT_TRUE(dwtest::exists(tree.path("archive/sub/deep/theirs")));
    EXPECT_FALSE(dwtest::exists(tree.path("archive/go.mod")));
    EXPECT_FALSE(dwtest::exists(tree.path("archive/sub/deep/code.go")));
}
