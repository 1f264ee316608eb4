#include "engine/operations/checked_remove.h"
#include "engine/tools/temp_cleaning.h"

#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "engine/tools/cleanup_fixtures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <set>

using dwtest::TempTree;
using dwtest::freshen;
using dwtest::kLater;
using dwtest::kTwoDays;
using dwtest::pathsOf;
using dwtest::rulesForTree;
using dwtest::treeOwner;

namespace {

std::size_t indexOf(const std::vector<std::string>& paths, const std::string& path)
{
    return static_cast<std::size_t>(std::find(paths.begin(), paths.end(), path) - paths.begin());
}

dw::TempDisposal disposalOf(bool toTrash) { return toTrash ? dw::TempDisposal::Trash : dw::TempDisposal::Delete; }

// Runs `body` with a private home (and its Trash) when the Trash is used.
std::string withHomeIf(bool toTrash, TempTree& tree, const std::function<std::string()>& body)
{
    return toTrash ? dwtest::inChildWithHome(tree.mkdir("home"), tree.mkdir("data"), "", body) : body();
}

// Old files and folders of the user's to clean away, and what must stay: a
// hidden file, and a fresh file with the folder holding it. Each file's
// content is its own name, so a file is known wherever it ends up.
std::vector<std::string> makeCleanableTree(TempTree& tree)
{
    const std::vector<std::string> files = {"tmp/old1",        "tmp/old2",        "tmp/cache/a", "tmp/cache/sub/b",
                                            "tmp/cache/sub/c", "tmp/holder/x",    "tmp/.hidden"};
    for (const std::string& file : files) {
        tree.write(file, file);
        tree.age(file, kTwoDays);
    }
    tree.mkdir("tmp/empty");
    for (const char* folder : {"tmp/cache/sub", "tmp/cache", "tmp/holder", "tmp/empty"})
        tree.age(folder, kTwoDays);
    tree.write("tmp/holder/fresh.log", "in use");
    freshen(tree, "tmp/holder/fresh.log");
    return files;
}

// Cleans the tree's temporary folder the way the program does (collect, then
// delete for good or into the Trash) with a cancel once `cancelAfter` paths
// were shown; says what went wrong, "" when nothing did.
std::string cancelCleaningAfter(std::size_t cancelAfter, bool toTrash)
{
    TempTree tree;
    const std::vector<std::string> files = makeCleanableTree(tree);
    const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
    const std::string dataHome = tree.mkdir("data");
    const std::string home = tree.mkdir("home");
    dwtest::ScriptedPrompts prompts;
    prompts.progressSink.cancelAfter = cancelAfter;

    auto body = [&]() -> std::string {
        const dw::OperationReport report =
            dw::removeCollected(collected, rulesForTree(), disposalOf(toTrash), prompts);
        CHECK_AT_CANCEL_POINT(report.ran);
        std::size_t gone = 0;
        for (const std::string& path : pathsOf(collected)) {
            const bool present = dwtest::exists(path);
            gone += present ? 0 : 1;
            CHECK_AT_CANCEL_POINT(std::count(report.left.begin(), report.left.end(), path) == (present ? 1 : 0));
        }
        // It stopped right after the path it was showing and claims no more than went.
        CHECK_AT_CANCEL_POINT(gone == std::min(cancelAfter, collected.size()));
        CHECK_AT_CANCEL_POINT(report.done == gone && report.left.size() == collected.size() - gone);
        CHECK_AT_CANCEL_POINT(report.cancelled || gone == collected.size());
        const std::set<std::string> trashed = dwtest::contentsOfFilesBelow(dataHome + "/Trash/files");
        for (const std::string& file : files) {
            if (dwtest::exists(tree.path(file)))
                CHECK_AT_CANCEL_POINT(dwtest::readFile(tree.path(file)) == file);
            else if (toTrash)
                CHECK_AT_CANCEL_POINT(trashed.count(file) == 1);
        }
        CHECK_AT_CANCEL_POINT(dwtest::readFile(tree.path("tmp/holder/fresh.log")) == "in use");
        CHECK_AT_CANCEL_POINT(dwtest::readFile(tree.path("tmp/.hidden")) == "tmp/.hidden");
        return {};
    };
    return toTrash ? dwtest::inChildWithHome(home, dataHome, "", body) : body();
}

#undef CHECK_AT_CANCEL_POINT

}  // namespace

TEST(CleanupCancelled, ForGoodItStopsAtOnceAndKeepsWhatItDidNotReach)
{
    TempTree tree;
    makeCleanableTree(tree);
    // Files, then each folder after its contents; the fresh file's folder stays.
    const auto collected = pathsOf(dw::collectTargets({tree.path("tmp")}, rulesForTree()));
    ASSERT_EQ(collected.size(), 9u);
    EXPECT_EQ(indexOf(collected, tree.path("tmp/holder")), collected.size());
    for (std::size_t cancelAfter = 1; cancelAfter <= collected.size(); ++cancelAfter)
        EXPECT_EQ(cancelCleaningAfter(cancelAfter, false), "");
}

TEST(CleanupCancelled, IntoTheTrashEverythingIsInOnePlaceWhole)
{
    for (std::size_t cancelAfter = 1; cancelAfter <= 9; ++cancelAfter)
        EXPECT_EQ(cancelCleaningAfter(cancelAfter, true), "");
}

TEST(CleanupDelete, WhatAppearedSinceTheCollectionStaysWithItsFolders)
{
    for (const bool toTrash : {false, true}) {
        TempTree tree;
        makeCleanableTree(tree);
        const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
        dwtest::ScriptedPrompts prompts;
        // While the question is open a program writes into an emptied folder,
        // and another puts a folder with a file where an old file was.
        prompts.onQuestion = [&] {
            tree.write("tmp/cache/sub/new.log", "written since");
            ASSERT_EQ(::unlink(tree.path("tmp/old1").c_str()), 0);
            tree.write("tmp/old1/inside", "not collected");
        };
        const std::vector<std::string> left = {tree.path("tmp/cache"), tree.path("tmp/cache/sub"),
                                               tree.path("tmp/old1")};
        EXPECT_EQ(withHomeIf(toTrash, tree, [&]() -> std::string {
                      const dw::OperationReport report =
                          dw::removeCollected(collected, rulesForTree(), disposalOf(toTrash), prompts);
                      std::vector<std::string> sortedLeft = report.left;
                      std::sort(sortedLeft.begin(), sortedLeft.end());
                      if (report.done != collected.size() - left.size())
                          return "done " + std::to_string(report.done);
                      return sortedLeft == left ? "" : "left is not the three folders";
                  }),
                  "")
            << (toTrash ? "into the Trash" : "for good");
        EXPECT_EQ(dwtest::readFile(tree.path("tmp/cache/sub/new.log")), "written since");
        EXPECT_EQ(dwtest::readFile(tree.path("tmp/old1/inside")), "not collected");
        EXPECT_FALSE(dwtest::exists(tree.path("tmp/cache/a")));
        EXPECT_FALSE(dwtest::exists(tree.path("tmp/cache/sub/b")));
        EXPECT_FALSE(dwtest::exists(tree.path("tmp/empty")));
    }
}

TEST(CleanupDelete, AFileSavedUnderAListedNameWhileAskingStays)
{
    for (const bool toTrash : {false, true}) {
        TempTree tree;
        makeCleanableTree(tree);
        const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
        ASSERT_LT(indexOf(pathsOf(collected), tree.path("tmp/old2")), collected.size());
        dwtest::ScriptedPrompts prompts;
        // An editor saves its work the safe way: a new file renamed over the old.
        prompts.onQuestion = [&] { dwtest::replaceFile(tree.path("tmp/old2"), "saved just now"); };
        EXPECT_EQ(withHomeIf(toTrash, tree, [&]() -> std::string {
                      const dw::OperationReport report =
                          dw::removeCollected(collected, rulesForTree(), disposalOf(toTrash), prompts);
                      return report.left == std::vector<std::string>{tree.path("tmp/old2")} ? "" : "left is not it";
                  }),
                  "");
        EXPECT_EQ(dwtest::readFile(tree.path("tmp/old2")), "saved just now");
        EXPECT_FALSE(dwtest::exists(tree.path("tmp/old1")));
    }
}

// Where no Trash can be made the user is asked first; however long that
// question waited, each entry's age and owner are proved again before it
// goes for good.
TEST(CleanupDelete, AFileWrittenWhileTheNoTrashQuestionWaitsStays)
{
    TempTree tree;
    tree.mkdir("tmp");
    auto mounted = dwtest::ScopedMount::tmpfs(tree.path("tmp"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    makeCleanableTree(tree);
    // A link planted where our Trash on that file system would be: none can be made.
    const std::string planted = tree.mkdir("planted");
    ASSERT_EQ(::symlink(planted.c_str(), tree.path("tmp/.Trash-" + std::to_string(::geteuid())).c_str()), 0);
    const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
    dwtest::ScriptedPrompts prompts;
    prompts.noTrashAnswers = {dw::OperationPrompts::NoTrash::DeleteAll};
    // The file asked about is written in place (the same file) while the question waits.
    std::string edited;
    prompts.onNoTrashQuestion = [&] {
        edited = prompts.noTrashPaths.back();
        std::ofstream(edited, std::ios::app) << " saved just now";
        freshen(tree, edited.substr(tree.root().size()));
    };
    EXPECT_EQ(withHomeIf(true, tree, [&]() -> std::string {
                  const dw::OperationReport report =
                      dw::removeCollected(collected, rulesForTree(), dw::TempDisposal::Trash, prompts);
                  if (prompts.noTrashPaths.size() != 1)
                      return "not one question for all";
                  if (report.left != std::vector<std::string>{edited})
                      return "left is not the file written: " + edited;
                  if (dwtest::readFile(edited) != edited.substr(tree.root().size()) + " saved just now")
                      return "the file written is not whole";
                  for (const char* old : {"tmp/old1", "tmp/old2"})
                      if (tree.path(old) != edited && dwtest::exists(tree.path(old)))
                          return std::string(old) + " stayed";
                  return "";
              }),
              "");
    EXPECT_TRUE(std::filesystem::is_empty(planted));
}

TEST(CleanupDelete, ARealFolderMovedIntoAListedFolderPlaceKeepsAllItsFiles)
{
    TempTree tree;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i);
        tree.write("tmp/listed/" + name, "old " + name);
        tree.age("tmp/listed/" + name, kTwoDays);
        tree.write("work/" + name, "work " + name);
    }
    tree.age("tmp/listed", kTwoDays);
    const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
    ASSERT_EQ(collected.size(), 101u);
    dwtest::ScriptedPrompts prompts;
    prompts.onQuestion = [&] {
        ASSERT_EQ(std::rename(tree.path("tmp/listed").c_str(), tree.path("listed-was").c_str()), 0);
        ASSERT_EQ(std::rename(tree.path("work").c_str(), tree.path("tmp/listed").c_str()), 0);
        // The work folder's files are as old as the listed ones were.
        for (int i = 0; i < 100; ++i)
            tree.age("tmp/listed/f" + std::to_string(i), kTwoDays);
        tree.age("tmp/listed", kTwoDays);
    };
    const dw::OperationReport report = dw::removeCollected(collected, rulesForTree(), dw::TempDisposal::Delete, prompts);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i);
        EXPECT_EQ(dwtest::readFile(tree.path("tmp/listed/" + name)), "work " + name);
        EXPECT_EQ(dwtest::readFile(tree.path("listed-was/" + name)), "old " + name);
    }
}

TEST(CleanupDelete, TheAgeAndOwnerRulesHoldWhenEachEntryGoes)
{
    TempTree tree;
    makeCleanableTree(tree);
    const std::string other = tree.path("outside/file");
    tree.write("outside/file", "not in the temporary folder");
    const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
    dwtest::ScriptedPrompts prompts;
    std::vector<std::string> stays = {tree.path("tmp/cache/a"), tree.path("tmp/cache/sub/b"),
                                      tree.path("tmp/old1")};
    prompts.onQuestion = [&] {
        // Written in place while the question waits: the same file, changed now.
        FILE* file = std::fopen(tree.path("tmp/cache/a").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs(" and more", file);
        std::fclose(file);
        freshen(tree, "tmp/cache/a");
        // A file renamed away and back is the same file, but a link put in
        // its place is not, whatever it points to.
        ASSERT_EQ(::unlink(tree.path("tmp/cache/sub/b").c_str()), 0);
        ASSERT_EQ(::symlink(other.c_str(), tree.path("tmp/cache/sub/b").c_str()), 0);
        // Given to another account.
        if (TempTree::runningAsRoot())
            ASSERT_EQ(::lchown(tree.path("tmp/old1").c_str(), 0, 0), 0);
        else
            freshen(tree, "tmp/old1");
    };
    const dw::OperationReport report = dw::removeCollected(collected, rulesForTree(), dw::TempDisposal::Delete, prompts);
    std::vector<std::string> left = report.left;
    std::sort(left.begin(), left.end());
    stays.insert(stays.end(), {tree.path("tmp/cache"), tree.path("tmp/cache/sub")});
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(left, stays);
    EXPECT_EQ(dwtest::readFile(tree.path("tmp/cache/a")), "tmp/cache/a and more");
    EXPECT_EQ(dwtest::readFile(other), "not in the temporary folder");
    EXPECT_EQ(dwtest::readFile(tree.path("tmp/old1")), "tmp/old1");
    EXPECT_FALSE(dwtest::exists(tree.path("tmp/old2")));
    EXPECT_FALSE(dwtest::exists(tree.path("tmp/cache/sub/c")));
    // No private name is left behind by what stayed.
    for (const std::string& path : dw::listFolderContents(tree.path("tmp")))
        EXPECT_EQ(path.find(dw::kPrivateNamePrefix), std::string::npos) << path;
}

TEST(CleanupDelete, NothingIsAskedOrDoneWithoutEntriesAndNoMeansNo)
{
    TempTree tree;
    makeCleanableTree(tree);
    dwtest::ScriptedPrompts prompts;
    EXPECT_FALSE(dw::removeCollected({}, rulesForTree(), dw::TempDisposal::Delete, prompts).ran);
    EXPECT_TRUE(prompts.permanentCounts.empty());
    const auto collected = dw::collectTargets({tree.path("tmp")}, rulesForTree());
    prompts.answerYes = false;
    EXPECT_FALSE(dw::removeCollected(collected, rulesForTree(), dw::TempDisposal::Delete, prompts).ran);
    EXPECT_EQ(prompts.permanentCounts, std::vector<std::size_t>{collected.size()});
    EXPECT_TRUE(dwtest::exists(tree.path("tmp/old1")));
}
