// Copies and moves while other programs change the files: a target name taken
// meanwhile is never written over, and a move across file systems deletes
// only what it copied.

#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/file_transfer.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using dw::FileOperations;
using dw::OperationPrompts;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::ScopedMount;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;
using Conflict = OperationPrompts::Conflict;

// Returns false on the first listed path containing ".dw-part-". The tests call it on target
// folders after a transfer was refused, to see that no entry with that name stayed behind.
bool noPartFiles(const std::string& folder)
{
    for (const std::string& path : dw::listFolderContents(folder))
        if (path.find(".dw-part-") != std::string::npos)
            return false;
    return true;
}

class TransferRaces : public ::testing::Test {
protected:
    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList list{ResultKind::ByMask};
};

// folder2 begins with the text of folder, so a target-inside-source test done on plain string
// prefixes would refuse this move. It must succeed, with one row done and the folder gone from
// src.
TEST_F(TransferRaces, AFolderMovesIntoItsSiblingWhoseNameItStarts)
{
    tree.write("src/folder/inner.txt", "inner");
    tree.mkdir("src/folder2");
    addSearchedRow(list, tree.path("src/folder"));
    prompts.folder = tree.path("src/folder2");

    auto report = operations.moveChecked(list);
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(report.left.empty());
    EXPECT_EQ(dwtest::readFile(tree.path("src/folder2/folder/inner.txt")), "inner");
    EXPECT_FALSE(exists(tree.path("src/folder")));
}

// Two races happen in one copy. target/1.txt is written when 1.txt is shown, after its name was
// found free, and target/2.txt is replaced while the Replace question is open. Both rows must be
// left, each racer's file must keep its content, and no partial file may remain.
TEST_F(TransferRaces, ATargetThatAppearsDuringTheCopyIsNeverOverwritten)
{
    const std::string target = tree.mkdir("target");
    prompts.folder = target;
    addSearchedRow(list, tree.write("src/1.txt", "new 1"));
    addSearchedRow(list, tree.write("src/2.txt", "new 2"));
    tree.write("target/2.txt", "old 2");
    // 1.txt finds its name free, then someone takes it before the copy lands;
    // 2.txt's old target, which the user agrees to replace, is replaced by
    // another file while the question is open.
    prompts.progressSink.onShow = [&](const std::string& path) {
        if (path == tree.path("src/1.txt"))
            tree.write("target/1.txt", "racer 1");
    };
    prompts.onQuestion = [&] { dwtest::replaceFile(target + "/2.txt", "racer 2"); };
    // Only 2.txt has a taken target when the copy starts, so one answer is scripted.
    prompts.replaceAnswers = {Conflict::Replace};

    auto report = operations.copyChecked(list);
    const std::vector<std::string> both = {tree.path("src/1.txt"), tree.path("src/2.txt")};
    EXPECT_EQ(report.left, both);
    EXPECT_EQ(dwtest::readFile(target + "/1.txt"), "racer 1");
    EXPECT_EQ(dwtest::readFile(target + "/2.txt"), "racer 2");
    EXPECT_TRUE(noPartFiles(target));

    // A move within the file system keeps both files the same way.
    prompts.progressSink.onShow = nullptr;
    prompts.onQuestion = [&] { dwtest::replaceFile(target + "/2.txt", "racer 3"); };
    // Both targets exist now, so two questions come: 1.txt is skipped, and 2.txt is replaced while
    // its target is swapped for another file again. Both sources stay, and so do both rows.
    prompts.replaceAnswers = {Conflict::Skip, Conflict::Replace};
    report = operations.moveChecked(list);
    EXPECT_EQ(dwtest::readFile(target + "/2.txt"), "racer 3");
    EXPECT_EQ(dwtest::readFile(tree.path("src/2.txt")), "new 2");
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(TransferRaces, AMoveAcrossFileSystemsLeavesWhatCameInMeanwhile)
{
    tree.mkdir("other-fs");
    auto mounted = ScopedMount::tmpfs(tree.path("other-fs"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    prompts.folder = tree.path("other-fs");
    tree.write("src/folder/a.txt", "a");
    tree.write("src/folder/b.txt", "b");
    tree.write("src/folder/sub/c.txt", "c");
    addSearchedRow(list, tree.path("src/folder"));
    // The folder is listed by now: its first file is being copied.
    bool created = false;
    prompts.progressSink.onShow = [&](const std::string& path) {
        // created limits the write to one. The length test comes first because size() - 4 wraps
        // round for shorter paths, and compare would then throw std::out_of_range.
        if (created || path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0)
            return;
        tree.write("src/folder/new.txt", "came later");
        created = true;
    };

    auto report = operations.moveChecked(list);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{tree.path("src/folder")});
    EXPECT_EQ(dwtest::readFile(tree.path("src/folder/new.txt")), "came later");
    for (const char* moved : {"a.txt", "b.txt", "sub/c.txt"}) {
        EXPECT_FALSE(exists(tree.path(std::string("src/folder/") + moved))) << moved;
        EXPECT_TRUE(exists(tree.path(std::string("other-fs/folder/") + moved))) << moved;
    }
    EXPECT_FALSE(exists(tree.path("src/folder/sub")));
    EXPECT_EQ(list.size(), 1u);
}

// Writes `content` over the start of the file at `path`, keeping its inode.
void rewriteInPlace(const std::string& path, const std::string& content)
{
    // "r+b" opens the existing file for update without truncating it, so the same inode is written
    // over. fopen returns null for a missing file, and ASSERT_NE then ends only this helper, not
    // the test.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// Both files hold the same text and are aged by 3600. When the second file is shown, the first
// one's copy is complete, and the first is then written over in place. The edited source must stay
// with its new text, its copy must keep the first version, the second file must be moved, and the
// folder must be reported as left.
TEST_F(TransferRaces, AFileEditedAfterItsCopyFinishedKeepsItsSource)
{
    tree.mkdir("other-fs");
    auto mounted = ScopedMount::tmpfs(tree.path("other-fs"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    prompts.folder = tree.path("other-fs");
    for (const char* name : {"a.txt", "b.txt"}) {
        tree.write(std::string("src/folder/") + name, "first version");
        tree.age(std::string("src/folder/") + name, 3600);
    }
    addSearchedRow(list, tree.path("src/folder"));
    // When the second file starts, the first one's copy is complete: it is
    // edited then (same size, same inode), while the move is still running.
    std::vector<std::string> files;
    prompts.progressSink.onShow = [&](const std::string& path) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0)
            return;
        files.push_back(path);
        if (files.size() == 2)
            rewriteInPlace(files.front(), "edited version");
    };

    auto report = operations.moveChecked(list);
    ASSERT_EQ(files.size(), 2u);
    const std::string edited = files.front();
    const std::string name = edited.substr(edited.rfind('/') + 1);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{tree.path("src/folder")});
    EXPECT_EQ(dwtest::readFile(edited), "edited version");
    EXPECT_EQ(dwtest::readFile(tree.path("other-fs/folder/" + name)), "first version");
    EXPECT_FALSE(exists(files.back()));
    EXPECT_EQ(dwtest::readFile(tree.path("other-fs/folder/" + files.back().substr(files.back().rfind('/') + 1))),
              "first version");
    EXPECT_EQ(list.size(), 1u);
}

// The file is shown at the start of the move and again when its copy starts after the rename
// failed, and it is rewritten on the second show. The move must keep the source, report it as left
// and leave no partial file in the target.
TEST_F(TransferRaces, AFileRewrittenInPlaceDuringItsMoveStaysAndIsReported)
{
    tree.mkdir("other-fs");
    auto mounted = ScopedMount::tmpfs(tree.path("other-fs"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    prompts.folder = tree.path("other-fs");
    const std::string file = tree.write("src/report.txt", "first version");
    tree.age("src/report.txt", 3600);
    addSearchedRow(list, file);
    // Shown first when the move starts, then again when its copy starts,
    // after the rename found another file system: it is rewritten then.
    int shown = 0;
    prompts.progressSink.onShow = [&](const std::string& path) {
        if (path == file && ++shown == 2)
            rewriteInPlace(file, "edited version");
    };

    auto report = operations.moveChecked(list);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{file});
    EXPECT_EQ(dwtest::readFile(file), "edited version");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(noPartFiles(tree.path("other-fs")));
}

// Swaps the two names in one step with renameat2 and RENAME_EXCHANGE, and both must exist.
bool exchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

dw::SourceIdentity identityOf(const std::string& path)
{
    struct stat st {};
    // lstat keeps a link from being followed. EXPECT_EQ is used rather than ASSERT_EQ because a
    // gtest ASSERT can only appear in a function returning void.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return dw::SourceIdentity::of(st);
}

// The exchange comes when the marked path is shown, after its check and before the rename, so that
// name now holds the unmarked file. Nothing may arrive in target, the names must end as the
// exchange left them, and the row must stay.
TEST_F(TransferRaces, AFileExchangedBetweenItsCheckAndItsRenameComesBack)
{
    const std::string marked = tree.write("src/marked.txt", "marked");
    const std::string unmarked = tree.write("src/unmarked.txt", "unmarked");
    prompts.folder = tree.mkdir("target");
    addSearchedRow(list, marked);
    // The path is shown once checked, right before the rename.
    prompts.progressSink.onShow = [&](const std::string& shown) {
        if (shown == marked) {
            EXPECT_TRUE(exchange(marked, unmarked));
        }
    };

    auto report = operations.moveChecked(list);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.left, std::vector<std::string>{marked});
    EXPECT_FALSE(exists(tree.path("target/marked.txt")));
    EXPECT_EQ(dwtest::readFile(marked), "unmarked");
    EXPECT_EQ(dwtest::readFile(unmarked), "marked");
    EXPECT_EQ(list.size(), 1u);
}

// Calls transferPath directly with the marked file's identity while a thread keeps exchanging the
// two names. Each round checks that the unmarked text never reached the target and is still whole
// under one of the names. A move reported as Done must have brought the marked text. Rounds stop
// at 300 or after 20 seconds.
TEST_F(TransferRaces, UnderAnExchangingLoopAMoveNeverTakesTheUnmarkedFile)
{
    const std::string folder = tree.mkdir("src");
    const std::string target = tree.mkdir("target");
    const std::string marked = folder + "/marked";
    const std::string unmarked = folder + "/unmarked";
    const std::string arrived = target + "/marked";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int moved = 0;
    int rounds = 0;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        tree.write("src/marked", "marked");
        tree.write("src/unmarked", "unmarked");
        // This is taken before the racer starts, so it is the identity of the file written as
        // marked.
        const dw::SourceIdentity expected = identityOf(marked);
        std::atomic<bool> stop{false};
        std::atomic<int> exchanges{0};
        std::thread swapper([&] {
            for (int i = 0; i < 100000 && !stop.load(); ++i)
                if (exchange(marked, unmarked))
                    exchanges.fetch_add(1);
        });
        // The racer has run before the move starts.
        while (exchanges.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        dw::ConflictResolver conflicts(prompts);
        const dw::TransferOutcome outcome =
            dw::transferPath(marked, target, OperationPrompts::Transfer::Move, conflicts, nullptr, expected);
        stop.store(true);
        swapper.join();
        // The wait above also ends at the deadline, so this check fails a round in which no
        // exchange happened.
        ASSERT_GT(exchanges.load(), 0);
        // Whatever happened, the unmarked file never arrived and is whole at the source.
        ASSERT_FALSE(exists(arrived) && dwtest::readFile(arrived) == "unmarked") << "round " << rounds;
        const bool underMarked = exists(marked) && dwtest::readFile(marked) == "unmarked";
        const bool underOwn = exists(unmarked) && dwtest::readFile(unmarked) == "unmarked";
        ASSERT_TRUE(underMarked || underOwn) << "round " << rounds;
        if (outcome == dw::TransferOutcome::Done) {
            ++moved;
            ASSERT_EQ(dwtest::readFile(arrived), "marked") << "round " << rounds;
        }
        // Clears the three names for the next round. std::remove's result is dropped because any
        // of the names may be missing.
        std::remove(marked.c_str());
        std::remove(unmarked.c_str());
        std::remove(arrived.c_str());
    }
    EXPECT_GT(rounds, 0);
    RecordProperty("moved", moved);
}

}  // namespace
