// A marked duplicate goes only when, at the moment of the act, its bytes and
// a kept copy's bytes are compared and equal: a file written through a
// shared mapping keeps its size and times, so an unchanged status proves
// nothing about its contents, whether the row comes from this run's search
// or from a session.
#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "support/shared_mapping.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using dw::FileOperations;
using dw::RecheckOutcome;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::ScriptedPrompts;
using dwtest::SharedMapping;
using dwtest::TempTree;

constexpr std::size_t kSize = 100 * 1024;  // more than one piece of the comparison

enum class Act { Delete, Trash, Move };

// Rewrites one byte in place and puts the modification time back: only the
// change time tells that the file was written.
void rewriteKeepingModifyTime(const std::string& path, off_t offset)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, offset), 1);
    byte = static_cast<char>(byte ^ 0x5a);
    ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

class ActTimeProof : public ::testing::Test {
protected:
    // Writes `names` with equal bytes, each under its own folder, last
    // changed an hour ago, and maps each one for writing before the rows are
    // made: the rows hold the status the files keep while they are written
    // through their mappings.
    void makeGroup(const std::vector<std::string>& names)
    {
        content = dwtest::makeBytes(kSize, 11);
        for (const std::string& name : names) {
            paths.push_back(tree.write(name, content));
            tree.age(name, 3600);
            mappings.push_back(std::make_unique<SharedMapping>(paths.back()));
        }
    }
    void addRows(const std::vector<bool>& checked, std::uint32_t group = 1)
    {
        for (std::size_t i = 0; i < checked.size(); ++i)
            addSearchedRow(copies, paths[i], checked[i], group);
    }
    // Runs `act` on the checked rows and describes what it did, the way the
    // expectations name it: done, then the paths held back as changed, then
    // those held back for want of a kept copy.
    std::string run(Act act)
    {
        const auto describe = [](const dw::OperationReport& report) {
            std::string text = "done " + std::to_string(report.done);
            for (const std::string& path : report.changed)
                text += " changed " + path;
            for (const std::string& path : report.noKeptCopy)
                text += " without a kept copy " + path;
            return text;
        };
        switch (act) {
        case Act::Delete: {
            dw::SearchSettings own;
            own.useSystemDiskOperations = false;
            return describe(operations.deleteChecked(copies, own));
        }
        case Act::Trash:
            return dwtest::inChildWithHome(tree.mkdir("home"), "", tree.mkdir("cwd"), [&] {
                return describe(operations.deleteChecked(copies, dw::SearchSettings{}));
            });
        case Act::Move:
            prompts.folder = tree.mkdir("moved");
            return describe(operations.moveChecked(copies));
        }
        return {};
    }

    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList copies{ResultKind::Duplicates};
    std::string content;
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<SharedMapping>> mappings;
};

TEST_F(ActTimeProof, ACopyWrittenWithoutMovingItsStatusIsComparedAgainBeforeAnyAct)
{
    struct Case {
        const char* what;
        Act act;
        std::size_t changedFile;  // 0: the kept copy, 1: the marked one
        bool throughMapping;      // else rewritten with its modification time put back
    };
    const Case cases[] = {
        {"kept copy through a mapping, delete", Act::Delete, 0, true},
        {"kept copy through a mapping, Trash", Act::Trash, 0, true},
        {"kept copy through a mapping, move", Act::Move, 0, true},
        {"marked copy through a mapping, delete", Act::Delete, 1, true},
        {"marked copy through a mapping, Trash", Act::Trash, 1, true},
        {"kept copy, modification time put back, delete", Act::Delete, 0, false},
        {"marked copy, modification time put back, Trash", Act::Trash, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copies = ResultList{ResultKind::Duplicates};
        paths.clear();
        mappings.clear();
        const std::string at = std::string("c") + std::to_string(&c - cases) + "/";
        makeGroup({at + "keep/a.bin", at + "copy/a.bin"});
        addRows({false, true});
        // Changed after the search, in its second piece. (Before the act
        // rather than while its question waits: the Trash runs in a child,
        // whose first write to an inherited mapping would move the times.)
        if (c.throughMapping)
            mappings[c.changedFile]->flip(70000);
        else
            rewriteKeepingModifyTime(paths[c.changedFile], 70000);
        EXPECT_EQ(run(c.act), "done 0 changed " + paths[1]);
        EXPECT_TRUE(exists(paths[0]) && exists(paths[1]));
        EXPECT_TRUE(dwtest::readFile(paths[1 - c.changedFile]) == content) << "the first version is kept";
    }
}

// A marked copy never stands for another marked copy: with the only unmarked
// copy edited (through its mapping), no marked one may go, neither before
// the first one goes nor after.
TEST_F(ActTimeProof, AMarkedCopyIsNeverTheKeptCopyOfAnother)
{
    makeGroup({"keep/a.bin", "one/a.bin", "two/a.bin"});
    addRows({false, true, true});
    prompts.onQuestion = [&] { mappings[0]->flip(5); };
    EXPECT_EQ(run(Act::Delete), "done 0 changed " + paths[1] + " changed " + paths[2]);
    EXPECT_TRUE(dwtest::readFile(paths[1]) == content);
    EXPECT_TRUE(dwtest::readFile(paths[2]) == content);

    // A marked row is passed over as a kept copy even while it holds the
    // same bytes.
    std::vector<const dw::ResultRow*> rows;
    for (const auto& row : copies.rows())
        rows.push_back(&row);
    const dw::ResultRow* kept = nullptr;
    EXPECT_EQ(dw::recheckDuplicate(rows, copies.row(2), nullptr, nullptr, &kept), RecheckOutcome::Changed);
    EXPECT_EQ(kept, nullptr);

    // Put back, the first marked copy goes; the kept copy is edited while
    // that happens, and the second is compared with it as it is then.
    mappings[0]->flip(5);
    prompts.onQuestion = nullptr;
    prompts.progressSink.onShow = [&, done = false](const std::string&) mutable {
        if (!done)
            mappings[0]->flip(kSize - 1);
        done = true;
    };
    EXPECT_EQ(run(Act::Delete), "done 1 changed " + paths[2]);
    EXPECT_FALSE(exists(paths[1]));
    EXPECT_TRUE(dwtest::readFile(paths[2]) == content);
}

}  // namespace
