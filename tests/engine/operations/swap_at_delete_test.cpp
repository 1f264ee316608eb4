// Another program exchanges two names (renameat2 RENAME_EXCHANGE) between the
// check of a marked entry and its removal: the unmarked entry that took the
// name must survive, and the delete must report the path as not done.

#include "engine/operations/checked_remove.h"
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using dw::DeleteOutcome;
using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::RecordingProgress;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

bool exchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

dw::SourceIdentity identityOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return dw::SourceIdentity::of(st);
}

// Names left behind under a private name of the delete.
bool noPrivateNames(const std::string& folder)
{
    for (const std::string& path : dw::listFolderContents(folder))
        if (path.find(dw::kPrivateNamePrefix) != std::string::npos)
            return false;
    return true;
}

dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

TEST(SwapAtDelete, AFileExchangedRightBeforeItsUnlinkStaysAndIsReported)
{
    TempTree tree;
    const std::string marked = tree.write("folder/marked.txt", "marked");
    const std::string unmarked = tree.write("folder/unmarked.txt", "unmarked");
    ScriptedPrompts prompts;
    FileOperations operations(prompts);
    ResultList list(ResultKind::ByMask);
    addSearchedRow(list, marked);
    // The path is shown once found and checked, right before it goes.
    prompts.progressSink.onShow = [&](const std::string& shown) {
        if (shown == marked) {
            EXPECT_TRUE(exchange(marked, unmarked));
        }
    };

    auto report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{marked});
    EXPECT_EQ(dwtest::readFile(marked), "unmarked");
    EXPECT_EQ(dwtest::readFile(unmarked), "marked");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(noPrivateNames(tree.path("folder")));

    // With the names back in place, the file goes once a search sees it
    // again: the renames moved its change time, so the old row is not it.
    prompts.progressSink.onShow = nullptr;
    ASSERT_TRUE(exchange(marked, unmarked));
    report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.changed, std::vector<std::string>{marked});
    EXPECT_TRUE(exists(marked));
    list.setChecked(0, false);
    addSearchedRow(list, marked);
    report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(marked));
    EXPECT_EQ(dwtest::readFile(unmarked), "unmarked");
}

TEST(SwapAtDelete, UnderAnExchangingLoopTheUnmarkedFileAlwaysSurvives)
{
    TempTree tree;
    const std::string folder = tree.mkdir("folder");
    const std::string marked = folder + "/marked";
    const std::string unmarked = folder + "/unmarked";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int deleted = 0;
    int rounds = 0;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        tree.write("folder/marked", "marked");
        tree.write("folder/unmarked", "unmarked");
        const dw::SourceIdentity expected = identityOf(marked);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            for (int i = 0; i < 100000 && !stop.load(); ++i)
                (void)exchange(marked, unmarked);
        });
        const DeleteOutcome outcome = dw::deletePermanently(marked, nullptr, expected);
        stop.store(true);
        swapper.join();
        // Whatever happened, the unmarked file is whole under one of the names.
        const bool underMarked = exists(marked) && dwtest::readFile(marked) == "unmarked";
        const bool underOwn = exists(unmarked) && dwtest::readFile(unmarked) == "unmarked";
        ASSERT_TRUE(underMarked || underOwn) << "round " << rounds;
        ASSERT_TRUE(noPrivateNames(folder)) << "round " << rounds;
        if (outcome == DeleteOutcome::Deleted) {
            ++deleted;
            // Only the marked file went: one name is left, holding the unmarked file.
            ASSERT_FALSE(exists(marked) && exists(unmarked)) << "round " << rounds;
        }
        std::remove(marked.c_str());
        std::remove(unmarked.c_str());
    }
    EXPECT_GT(rounds, 0);
    RecordProperty("deleted", deleted);
}

TEST(SwapAtDelete, AFolderReplacedRightBeforeItsLastRemovalStaysAndFails)
{
    TempTree tree;
    const std::string top = tree.path("top");
    tree.write("top/a.txt", "a");
    tree.write("top/sub/b.txt", "b");
    const dw::SourceIdentity expected = identityOf(top);
    RecordingProgress progress;
    // Shown last, right before the folder itself is removed.
    progress.onShow = [&](const std::string& shown) {
        if (shown != top)
            return;
        EXPECT_EQ(std::rename(top.c_str(), tree.path("top-moved").c_str()), 0);
        tree.mkdir("top");
    };

    EXPECT_EQ(dw::deletePermanently(top, &progress, expected), DeleteOutcome::Failed);
    EXPECT_TRUE(exists(top));
    EXPECT_TRUE(exists(tree.path("top-moved")));
    EXPECT_TRUE(noPrivateNames(tree.root()));

    // An exchange with another empty folder at the same moment: both stay.
    const std::string other = tree.mkdir("other");
    const dw::SourceIdentity again = identityOf(top);
    progress.onShow = [&](const std::string& shown) {
        if (shown == top) {
            EXPECT_TRUE(exchange(top, other));
        }
    };
    EXPECT_EQ(dw::deletePermanently(top, &progress, again), DeleteOutcome::Failed);
    EXPECT_TRUE(exists(top));
    EXPECT_TRUE(exists(other));
    EXPECT_TRUE(noPrivateNames(tree.root()));
}

}  // namespace
