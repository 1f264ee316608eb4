// The space an operation reports as given back: counted as each entry goes,
// a file only when its last name goes.
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/operation_texts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addRow;
using dwtest::exists;
using dwtest::inChildWithHome;
using dwtest::ScopedMount;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

// Default settings with useSystemDiskOperations turned off, so deleteChecked takes the program's
// own deletion instead of the default system operation into the Trash; here the files go for good
// and freedBytes is counted.
dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

// The blocks `path` holds, as the file system counts them now.
std::uint64_t allocated(const std::string& path)
{
    struct stat st {};
    // EXPECT rather than ASSERT: on failure the test goes on and the zeroed stat gives 0 bytes.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // st_blocks counts 512-byte units whatever the file system's block size: for example, a 64 KiB
    // file on 4 KiB blocks has 128 units, so 65536 bytes.
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// The size on disk of the checked rows: what a question about them names.
std::uint64_t checkedOnDisk(const ResultList& list)
{
    // Only checked rows add their sizeOnDisk, so an unchecked second name adds nothing; the tests
    // compare this with the bytes the confirmation was asked about.
    std::uint64_t bytes = 0;
    for (const auto& row : list.rows())
        if (row.checked)
            bytes += row.sizeOnDisk;
    return bytes;
}

// prompts is declared before operations, which is built from it, so the object it receives is
// already constructed.
class FreedSpace : public ::testing::Test {
protected:
    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList list{ResultKind::BySize};
};

TEST_F(FreedSpace, AHardLinkedFileFreesItsBlocksOnlyWhenItsLastNameGoes)
{
    const std::string first = tree.writeSized("first.bin", 64 * 1024, 7);
    const std::string second = tree.path("second.bin");
    // A second name for the same inode: the link count is now 2 and the data is shared.
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    // Measured before anything goes: the amount expected once the last name is removed.
    const std::uint64_t blocks = allocated(first);
    ASSERT_GT(blocks, 0u);

    addRow(list, first);
    addRow(list, second, false);
    const std::uint64_t shown = checkedOnDisk(list);
    ASSERT_GE(shown, 64u * 1024);
    auto report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(first));
    // Removing one of two names only drops the link count to 1, so no blocks come back.
    EXPECT_EQ(report.freedBytes, 0u) << "the other name keeps the data";
    EXPECT_EQ(prompts.confirmedBytes, std::vector<std::uint64_t>{shown});

    // The deleted row has left the list, so index 0 is now second.bin, the last name.
    list.setChecked(0, true);
    report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_EQ(report.freedBytes, blocks);
}

TEST_F(FreedSpace, BothNamesInOneDeleteFreeTheFileOnce)
{
    const std::string first = tree.writeSized("a/one.bin", 40000, 1);
    const std::string second = tree.path("b/two.bin");
    // Only "a" was created by writeSized, so "b" must exist before the link is made.
    tree.mkdir("b");
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    const std::uint64_t blocks = allocated(first);
    addRow(list, first);
    addRow(list, second);
    const std::uint64_t shown = checkedOnDisk(list);
    const auto report = operations.deleteChecked(list, ownDelete());
    EXPECT_EQ(report.done, 2u);
    // One file under two names counts its blocks once, not twice.
    EXPECT_EQ(report.freedBytes, blocks);
    EXPECT_EQ(prompts.confirmedBytes, std::vector<std::uint64_t>{shown}) << "the question names what the rows show";
}

TEST_F(FreedSpace, AFolderFreesItsFilesAndFoldersButNotDataLinkedFromOutside)
{
    const std::string inner = tree.writeSized("folder/sub/inner.bin", 30000, 2);
    const std::string linked = tree.writeSized("folder/linked.bin", 50000, 3);
    const std::string outside = tree.path("outside.bin");
    ASSERT_EQ(::link(linked.c_str(), outside.c_str()), 0);
    // The two directories' own blocks plus inner.bin; linked.bin adds nothing because outside.bin
    // still names its data.
    const std::uint64_t expected =
        allocated(inner) + allocated(tree.path("folder/sub")) + allocated(tree.path("folder"));
    // A whole folder is a row of the mask list (the size list shows only empty ones).
    ResultList folders{ResultKind::ByMask};
    addRow(folders, tree.path("folder"));

    auto report = operations.deleteChecked(folders, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(tree.path("folder")));
    EXPECT_EQ(report.freedBytes, expected);
    // The shared data survives the folder's removal through the outside name.
    EXPECT_EQ(dwtest::readFile(outside).size(), 50000u);

    // Emptying a folder counts what it held, the folder itself stays.
    const std::string a = tree.writeSized("kept/a.bin", 9000, 4);
    const std::string b = tree.writeSized("kept/b.bin", 20000, 5);
    const std::uint64_t contents = allocated(a) + allocated(b);
    // A fresh list, since the old one may still describe the removed folder.
    folders = ResultList{ResultKind::ByMask};
    addRow(folders, tree.path("kept"));
    report = operations.deleteFolderContents(folders, std::nullopt, ownDelete());
    // Only the two files count; the emptied folder is kept and is not reported.
    EXPECT_EQ(report.done, 2u);
    EXPECT_EQ(report.freedBytes, contents);
    EXPECT_EQ(prompts.confirmedBytes.back(), contents) << "the question names what is listed in it";
    EXPECT_TRUE(exists(tree.path("kept")));
}

TEST_F(FreedSpace, ARefusedOrDeclinedDeleteFreesNothing)
{
    addRow(list, tree.writeSized("a.bin", 10000, 6));
    // The scripted question answers no, so nothing runs.
    prompts.answerYes = false;
    const auto report = operations.deleteChecked(list, ownDelete());
    EXPECT_FALSE(report.ran);
    EXPECT_EQ(report.freedBytes, 0u);
    EXPECT_TRUE(exists(tree.path("a.bin")));
}

TEST_F(FreedSpace, AMoveWithinOneFileSystemFreesNothingAndAcrossFreesTheSource)
{
    tree.mkdir("target");
    prompts.folder = tree.path("target");
    addRow(list, tree.writeSized("src/a.bin", 30000, 8));
    // chooseFolder returns prompts.folder, so the move goes into target without a dialog.
    auto report = operations.moveChecked(list);
    EXPECT_EQ(report.done, 1u);
    // On one file system the move frees nothing.
    EXPECT_EQ(report.freedBytes, 0u);

    tree.mkdir("other-fs");
    // A tmpfs puts the target on another file system; the test stops here when mounting is not
    // allowed, after the first half has already run.
    auto mounted = ScopedMount::tmpfs(tree.path("other-fs"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string file = tree.writeSized("src/b.bin", 30000, 9);
    const std::uint64_t blocks = allocated(file);
    prompts.folder = tree.path("other-fs");
    addRow(list, file);
    report = operations.moveChecked(list);
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(file));
    // Across file systems the source is removed after the data arrives, so its blocks count as
    // freed.
    EXPECT_EQ(report.freedBytes, blocks);
}

TEST_F(FreedSpace, WhatGoesIntoTheTrashIsNamedAsComingBackWhenTheTrashIsEmptied)
{
    const std::string home = tree.mkdir("home");
    const std::string a = tree.writeSized("a.bin", 12345, 10);
    const std::string b = tree.writeSized("b.bin", 1000, 11);
    addRow(list, a);
    addRow(list, b);
    const std::uint64_t shown = checkedOnDisk(list);
    const std::uint64_t blocks = allocated(a) + allocated(b);
    const std::string cwd = tree.mkdir("cwd");
    // A child with a fresh HOME, so the Trash used is the one under this test's home folder.
    EXPECT_EQ(inChildWithHome(home, "", cwd, [&]() -> std::string {
                  // Default settings send the rows into the Trash: freedBytes stays 0 and
                  // trashedBytes carries the blocks.
                  const auto report = operations.deleteChecked(list, dw::SearchSettings{});
                  if (report.done != 2 || report.freedBytes != 0 || report.trashedBytes != blocks)
                      return "report: done " + std::to_string(report.done) + ", freed " +
                             std::to_string(report.freedBytes) + ", trashed " +
                             std::to_string(report.trashedBytes);
                  if (prompts.confirmedBytes != std::vector<std::uint64_t>{shown})
                      return "the question did not name the bytes";
                  const auto lines = dw::spaceLines(report);
                  // The first line states zero freed, and the second names the trashed size,
                  // spelled out by sizeInWords, as coming back when the Trash is emptied.
                  if (lines.size() != 2 || lines[0] != "Освобождено: 0 байт" ||
                      lines[1] != "Место (" + dw::sizeInWords(blocks) +
                                      ") освободится, когда корзина будет очищена.")
                      return "lines: " + (lines.empty() ? std::string() : lines.back());
                  return {};
              }),
              "");
}

TEST(OperationTexts, QuestionsNameTheCountWithItsWordAndTheSize)
{
    // 182 MiB is written as "182 MB" in the question.
    const std::uint64_t size = 182ull * 1024 * 1024;
    EXPECT_EQ(dw::shortDeleteQuestion(92, size), "Удалить 92 объекта (182 MB)?");
    // kBytesUnknown drops the size in brackets from the question.
    EXPECT_EQ(dw::shortDeleteQuestion(1, dw::OperationPrompts::kBytesUnknown), "Удалить 1 объект?");
    EXPECT_EQ(dw::moveToTrashQuestion(5, 2048), "Переместить в корзину 5 объектов (2 KB)?");
    // 1, 2 and 12 take three different forms of the word for bytes, as Russian counting requires.
    EXPECT_EQ(dw::sizeInWords(2), "2 байта");
    EXPECT_EQ(dw::sizeInWords(1), "1 байт");
    EXPECT_EQ(dw::sizeInWords(12), "12 байт");
    EXPECT_EQ(dw::permanentDeleteQuestion(3, 500),
              "Выбранные объекты буду безвозвратно удалены!\n"
              "Вы действительно хотите удалить эти объекты (3 шт., 500 байт)?");
    EXPECT_EQ(dw::permanentDeleteQuestion(3, dw::OperationPrompts::kBytesUnknown),
              "Выбранные объекты буду безвозвратно удалены!\n"
              "Вы действительно хотите удалить эти объекты (3 шт.)?");
}

}  // namespace
