// Rows of the old-files, size and mask lists act only on what the search (or
// the question) saw: a file written while the question waited stays and is
// reported as changed, and a folder row takes only the entries it held when
// it was listed for the question.

#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/operations/own_delete.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::inChildWithHome;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

enum class Act { Delete, Trash, Move };

const char* nameOf(Act act)
{
    switch (act) {
    case Act::Delete:
        return "delete";
    case Act::Trash:
        return "trash";
    case Act::Move:
        return "move";
    }
    return "?";
}

dw::SearchSettings settingsFor(Act act)
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = act == Act::Trash;
    settings.removeToRecycleBin = act == Act::Trash;
    return settings;
}

// The blocks `path` holds now.
std::uint64_t allocated(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// Writes one byte in place: the size stays, the modification time moves
// (the file was aged first, so even a coarse clock tells the two apart).
void writeInPlace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, "W", 1, 0), 1);
    ::close(fd);
}

// Every case runs in a child whose HOME is a fresh temporary folder, so the
// Trash it uses is its own.
class ChangedRows : public ::testing::Test {
protected:
    std::string inHome(const std::function<std::string()>& body)
    {
        return inChildWithHome(home, "", tree.mkdir("cwd"), body);
    }
    // Runs `act` on the checked rows of `list`, calling `meanwhile` while the
    // question (or the choice of a folder) waits.
    dw::OperationReport run(Act act, ResultList& list, const std::function<void()>& meanwhile,
                            const std::string& target = {})
    {
        if (act == Act::Move) {
            prompts.folder = target;
            prompts.onChooseFolder = meanwhile;
            return operations.moveChecked(list);
        }
        prompts.onQuestion = meanwhile;
        return operations.deleteChecked(list, settingsFor(act));
    }

    TempTree tree;
    std::string home = tree.mkdir("home");
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
};

TEST_F(ChangedRows, AFileWrittenWhileTheQuestionWaitsStaysAndIsReportedChanged)
{
    for (ResultKind kind : {ResultKind::Old, ResultKind::BySize, ResultKind::ByMask}) {
        for (Act act : {Act::Delete, Act::Trash, Act::Move}) {
            SCOPED_TRACE(std::string(nameOf(act)) + " from list " + std::to_string(static_cast<int>(kind)));
            TempTree files;
            const std::string written = files.write("d/written.log", "as searched");
            const std::string clean = files.write("d/clean.log", "goes");
            files.age("d/written.log", 3600);
            files.age("d/clean.log", 3600);
            const std::string complaint = inHome([&]() -> std::string {
                          ResultList list(kind);
                          addSearchedRow(list, written);
                          addSearchedRow(list, clean);
                          const dw::OperationReport report = run(act, list, [&] { writeInPlace(written); }, files.mkdir("target"));
                          CHECK_OR_SAY(report.ran);
                          CHECK_OR_SAY(dwtest::readFile(written) == "Ws searched");
                          CHECK_OR_SAY(!exists(clean));
                          CHECK_OR_SAY(report.done == 1);
                          CHECK_OR_SAY(report.changed == std::vector<std::string>{written});
                          CHECK_OR_SAY(report.left == std::vector<std::string>{written});
                          CHECK_OR_SAY(list.size() == 1 && list.row(0).path == written);
                          CHECK_OR_SAY(!exists(files.path("target/written.log")));
                          return {};
                      });
            EXPECT_EQ(complaint, "");
        }
    }
}

TEST_F(ChangedRows, ACopyTakesAFileAsItIsNow)
{
    // Nothing is taken away: the copy has the bytes the file holds when it runs.
    const std::string written = tree.write("d/written.log", "as searched");
    tree.age("d/written.log", 3600);
    ResultList list(ResultKind::ByMask);
    addSearchedRow(list, written);
    prompts.folder = tree.mkdir("target");
    prompts.onChooseFolder = [&] { writeInPlace(written); };
    const dw::OperationReport report = operations.copyChecked(list);
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(report.changed.empty());
    EXPECT_EQ(dwtest::readFile(tree.path("target/written.log")), "Ws searched");
}

TEST_F(ChangedRows, AChangedSessionRowIsTakenAsTheSessionShowsIt)
{
    // A loaded row whose size no longer matches its session is already shown
    // as changed; acting on it is the user's choice, as before.
    const std::string grown = tree.write("d/grown.log", "longer than stored");
    ResultList list(ResultKind::ByMask);
    ASSERT_TRUE(list.addLoadedRow(grown, dw::attr::Archive, 3, 0, 0, false));
    ASSERT_TRUE(list.row(0).changed);
    list.setChecked(0, true);
    prompts.onQuestion = [] {};
    const dw::OperationReport report = operations.deleteChecked(list, settingsFor(Act::Delete));
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(report.changed.empty());
    EXPECT_FALSE(exists(grown));
}

TEST_F(ChangedRows, AFolderRowTakesOnlyWhatTheQuestionCounted)
{
    // The mask list shows a folder with what it holds; the size list only an
    // empty one. Either way a file that came while the question waited stays.
    struct Case {
        ResultKind kind;
        Act act;
    };
    for (const Case& c : {Case{ResultKind::ByMask, Act::Delete}, Case{ResultKind::ByMask, Act::Trash},
                          Case{ResultKind::BySize, Act::Delete}, Case{ResultKind::BySize, Act::Trash}}) {
        SCOPED_TRACE(std::string(nameOf(c.act)) + " from list " + std::to_string(static_cast<int>(c.kind)));
        TempTree files;
        const std::string box = files.mkdir("box");
        if (c.kind == ResultKind::ByMask)
            files.writeSized("box/sub/old.bin", 20000, 1);
        else
            files.mkdir("box/sub");
        const std::string complaint = inHome([&]() -> std::string {
                      ResultList list(c.kind);
                      addSearchedRow(list, box);
                      const dw::OperationReport report =
                          run(c.act, list, [&] { files.writeSized("box/sub/new.bin", 44000, 2); });
                      CHECK_OR_SAY(report.ran);
                      CHECK_OR_SAY(dwtest::readFile(box + "/sub/new.bin") == dwtest::makeBytes(44000, 2));
                      CHECK_OR_SAY(report.done == 0);
                      CHECK_OR_SAY(report.left == std::vector<std::string>{box});
                      CHECK_OR_SAY(list.size() == 1);
                      // Into the Trash a folder goes whole or not at all.
                      if (c.act == Act::Trash && c.kind == ResultKind::ByMask) {
                          CHECK_OR_SAY(exists(box + "/sub/old.bin"));
                          CHECK_OR_SAY(report.changed == std::vector<std::string>{box});
                          CHECK_OR_SAY(report.trashedBytes == 0 && report.freedBytes == 0);
                      }
                      if (c.act == Act::Delete && c.kind == ResultKind::ByMask) {
                          CHECK_OR_SAY(!exists(box + "/sub/old.bin"));
                          // The folders stay: what they hold on disk (nothing on tmpfs) is not freed.
                          CHECK_OR_SAY(report.freedBytes != 0 && report.freedBytes <= prompts.confirmedBytes.at(0));
                      }
                      return {};
                  });
        EXPECT_EQ(complaint, "");
    }
}

TEST_F(ChangedRows, AFolderRowWhoseMarkedFileWentFirstStillGoesToTheTrashWhole)
{
    // The file rows go before the folder rows: the folder then holds less than
    // was listed, nothing the question did not count, and goes whole.
    const std::string box = tree.mkdir("box");
    const std::string inside = tree.writeSized("box/a.bin", 30000, 1);
    tree.writeSized("box/sub/b.bin", 50000, 2);
    // Each entry counts once among what the Trash holds.
    std::uint64_t blocks = 0;
    for (const char* path : {"box", "box/a.bin", "box/sub", "box/sub/b.bin"})
        blocks += allocated(tree.path(path));
    const std::string complaint = inHome([&]() -> std::string {
        ResultList list(ResultKind::ByMask);
        addSearchedRow(list, box);
        addSearchedRow(list, inside);
        const dw::OperationReport report = run(Act::Trash, list, [] {});
        CHECK_OR_SAY(report.changed.empty());
        CHECK_OR_SAY(report.left.empty());
        CHECK_OR_SAY(report.done == 2);
        CHECK_OR_SAY(!exists(box));
        CHECK_OR_SAY(exists(home + "/.local/share/Trash/files/box/sub/b.bin"));
        CHECK_OR_SAY(exists(home + "/.local/share/Trash/files/a.bin"));
        CHECK_OR_SAY(report.trashedBytes == blocks);
        return {};
    });
    EXPECT_EQ(complaint, "");
}

TEST_F(ChangedRows, TheQuestionNamesTheBytesAFolderRowFrees)
{
    tree.writeSized("box/a.bin", 30000, 1);
    tree.writeSized("box/sub/b.bin", 50000, 2);
    // Two names of one file inside: its blocks come back once, with the last.
    ASSERT_EQ(::link(tree.path("box/a.bin").c_str(), tree.path("box/sub/a-again.bin").c_str()), 0);
    ResultList list(ResultKind::ByMask);
    addSearchedRow(list, tree.path("box"));
    const dw::OperationReport report = operations.deleteChecked(list, settingsFor(Act::Delete));
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(tree.path("box")));
    ASSERT_EQ(prompts.confirmedBytes.size(), 1u);
    EXPECT_GE(report.freedBytes, 80000u);
    EXPECT_EQ(prompts.confirmedBytes.front(), report.freedBytes);
}

}  // namespace
