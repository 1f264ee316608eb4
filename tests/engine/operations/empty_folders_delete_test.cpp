#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addRow;
using dwtest::exists;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

// The size list's folder rows are empty folders: deleting one takes only
// folders still empty when the delete comes, whichever way it is asked for.
class EmptyFoldersDelete : public ::testing::TestWithParam<bool> {
protected:
    dw::SearchSettings settings() const { return GetParam() ? dw::SearchSettings() : ownDelete(); }

    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList list{ResultKind::BySize};
};

TEST_P(EmptyFoldersDelete, AFileCreatedBeforeTheDeleteKeepsItsFolderAndTheFoldersAboveIt)
{
    tree.mkdir("e/a/b");
    tree.mkdir("e/a/c/d");
    tree.mkdir("e/f");
    tree.mkdir("other");
    tree.write("outside/file", "x");
    addRow(list, tree.path("e"));
    addRow(list, tree.path("other"), false);
    // While the question is open, a file appears two levels down.
    prompts.onQuestion = [&] { tree.write("e/a/new.txt", "new"); };

    auto report = operations.deleteChecked(list, settings());
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{tree.path("e")});
    EXPECT_EQ(dwtest::readFile(tree.path("e/a/new.txt")), "new");
    EXPECT_TRUE(exists(tree.path("e/a")));
    for (const char* gone : {"e/a/b", "e/a/c/d", "e/a/c", "e/f"})
        EXPECT_FALSE(exists(tree.path(gone))) << gone;
    EXPECT_TRUE(exists(tree.path("other")));
    EXPECT_EQ(dwtest::readFile(tree.path("outside/file")), "x");
    EXPECT_FALSE(exists(tree.root() + "/.Trash-0"));
    EXPECT_EQ(list.size(), 2u);  // the row of the folder that stayed, and the unchecked one
}

TEST_P(EmptyFoldersDelete, AStillEmptyTreeGoesWholeAndASwappedFolderIsLeftAlone)
{
    tree.mkdir("e/a/b");
    tree.mkdir("swapped/inner");
    addRow(list, tree.path("e"));
    addRow(list, tree.path("swapped"));
    // Another (empty) folder takes the listed one's name: not the folder listed.
    prompts.onQuestion = [&] {
        ASSERT_EQ(::rename(tree.path("swapped").c_str(), tree.path("moved-away").c_str()), 0);
        tree.mkdir("swapped/lookalike");
    };
    auto report = operations.deleteChecked(list, settings());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(tree.path("e")));
    EXPECT_TRUE(exists(tree.path("swapped/lookalike")));
    EXPECT_TRUE(exists(tree.path("moved-away/inner")));
}

INSTANTIATE_TEST_SUITE_P(TrashOrOwnDelete, EmptyFoldersDelete, ::testing::Bool());

}  // namespace
