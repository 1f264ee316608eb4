// A marked duplicate goes only while a kept copy still holds its bytes: the
// proof is made again when the step acts, on the files as they are then.
#include "engine/operations/duplicate_recheck.h"
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/results/marking.h"
#include "engine/results/session_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using dw::FileOperations;
using dw::RecheckOutcome;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addSearchedRow;
using dwtest::exists;
using dwtest::ScopedMount;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;
using Paths = std::vector<std::string>;

// With useSystemDiskOperations off, deleteChecked removes files itself; the default
// SearchSettings, used by the Trash test below, send them to the Trash and ask about it first.
dw::SearchSettings ownDelete()
{
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    return settings;
}

// Changes one byte where it lies: same inode, same size.
void rewriteInPlace(const std::string& path, off_t offset, char byte)
{
    // No O_TRUNC, so every other byte stays. pwrite writes at the offset without moving a file
    // position. The file's modification and change times still move, so only the bytes and the
    // times differ from before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    ::close(fd);
}

// recheckDuplicate takes the rows as pointers; this gathers every row of the list, in list order.
std::vector<const dw::ResultRow*> rowsOf(const ResultList& list)
{
    std::vector<const dw::ResultRow*> rows;
    for (const auto& row : list.rows())
        rows.push_back(&row);
    return rows;
}

// prompts answers each question deleteChecked or moveChecked asks and can run a hook while one
// waits; operations acts through it, and copies is the duplicates list the tests mark.
class DuplicateRecheck : public ::testing::Test {
protected:
    // Two equal files of 100 KiB (more than one piece of the comparison),
    // last changed an hour ago, searched as one group: `kept` unchecked,
    // `marked` checked.
    void makePair()
    {
        // 100 × 1024 = 102400 bytes, from seed 7, so both files have the same bytes.
        content = dwtest::makeBytes(100 * 1024, 7);
        kept = tree.write("keep/a.bin", content);
        marked = tree.write("copy/a.bin", content);
        tree.age("keep/a.bin", 3600);
        tree.age("copy/a.bin", 3600);
        // Row 0 is kept and unmarked, row 1 is marked; both are in group 1.
        addSearchedRow(copies, kept, false, 1);
        addSearchedRow(copies, marked, true, 1);
    }

    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList copies{ResultKind::Duplicates};
    std::string content, kept, marked;
};

TEST_F(DuplicateRecheck, AnUnchangedPairLetsTheMarkedCopyGo)
{
    makePair();
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(report.done, 1u);
    EXPECT_FALSE(exists(marked));
    EXPECT_EQ(dwtest::readFile(kept), content);
    // Nothing was reported: the pair was proved again and found equal.
    EXPECT_TRUE(report.changed.empty() && report.noKeptCopy.empty());
}

// onQuestion runs while deleteChecked waits for its answer, after the rows were made but before
// the act. Byte 70000 lies beyond the first piece the comparison reads. XOR with 1 flips its
// lowest bit, so it always differs.
TEST_F(DuplicateRecheck, TheKeptCopyRewrittenWhileTheQuestionWaitsKeepsTheMarkedOne)
{
    makePair();
    prompts.onQuestion = [&] { rewriteInPlace(kept, 70000, static_cast<char>(content[70000] ^ 1)); };
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(dwtest::readFile(marked), content);
    // The marked copy is both reported as changed and left, and both rows stay in the list.
    EXPECT_EQ(report.changed, Paths{marked});
    EXPECT_EQ(report.left, Paths{marked});
    EXPECT_EQ(copies.size(), 2u);
}

// What the act takes is the file as its proof saw it: written in the moment
// between the proof and the act, the marked copy is no longer that file.
TEST_F(DuplicateRecheck, AMarkedCopyWrittenAfterItsProofIsNotTheFileTheActTakes)
{
    makePair();
    struct stat proved {};
    // recheckDuplicate also hands back, in proved, the state the marked file had when it was
    // proved.
    ASSERT_EQ(dw::recheckDuplicate(rowsOf(copies), copies.row(1), &proved), RecheckOutcome::Proven);
    const dw::SourceIdentity identity = dw::SourceIdentity::of(copies.row(1)).provedAs(proved);
    dw::SourceEntry entry;
    EXPECT_EQ(dw::findSource(marked, identity, entry), dw::SourceState::Found);
    // In place: the inode and size stay, but the bytes and times are no longer those the proof
    // saw.
    rewriteInPlace(marked, 10, static_cast<char>(content[10] ^ 1));
    dw::SourceEntry afterWrite;
    EXPECT_EQ(dw::findSource(marked, identity, afterWrite), dw::SourceState::Refused);
    EXPECT_EQ(dw::findSource(marked, dw::SourceIdentity::of(copies.row(1)), afterWrite), dw::SourceState::Found)
        << "only the proved state refuses it; the row's identity alone still holds";
}

TEST_F(DuplicateRecheck, TheKeptCopyGoneWhileTheQuestionWaitsKeepsTheMarkedOne)
{
    makePair();
    // Removed while the question waits, the kept copy is gone by the time the act looks for it.
    prompts.onQuestion = [&] { ASSERT_EQ(::unlink(kept.c_str()), 0); };
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(dwtest::readFile(marked), content);
    EXPECT_EQ(report.noKeptCopy, Paths{marked});
    EXPECT_EQ(report.done, 0u);
}

TEST_F(DuplicateRecheck, TheKeptCopyReplacedByAnotherFileKeepsTheMarkedOne)
{
    makePair();
    // Equal bytes, but another inode under the kept name: not the file the
    // search proved, so no kept copy is left.
    prompts.onQuestion = [&] { dwtest::replaceFile(kept, content); };
    auto report = operations.deleteChecked(copies, ownDelete());
    // Equal bytes do not stand in for the kept file; the marked copy stays, under noKeptCopy.
    EXPECT_EQ(dwtest::readFile(marked), content);
    EXPECT_EQ(report.noKeptCopy, Paths{marked});
}

// The marked copy differs from the kept one, so the move is refused. After the same change is made
// to the kept copy, the two are equal again and the move goes ahead. The proof is made on the
// bytes as they are at the act, not on the search's record.
TEST_F(DuplicateRecheck, AMoveOfACopyChangedSinceTheSearchLeavesItInPlace)
{
    makePair();
    rewriteInPlace(marked, 5, static_cast<char>(content[5] ^ 1));
    // The answer to the move's folder question: the copy would land in moved/.
    prompts.folder = tree.mkdir("moved");
    auto report = operations.moveChecked(copies);
    EXPECT_EQ(report.changed, Paths{marked});
    EXPECT_TRUE(exists(marked));
    EXPECT_FALSE(exists(tree.path("moved/a.bin")));

    // Both changed alike: still the same bytes, so the copy may go.
    rewriteInPlace(kept, 5, static_cast<char>(content[5] ^ 1));
    // The row is still marked from the first attempt, so the same list is moved again.
    report = operations.moveChecked(copies);
    EXPECT_EQ(report.done, 1u);
    EXPECT_TRUE(exists(tree.path("moved/a.bin")));
}

// A second group is added, the four rows are saved as a session, the kept copy of group 1 is
// edited, and the session is loaded back. Group 1's marked copy must be held back as changed.
// Group 2, unchanged, is proved byte by byte and deleted.
TEST_F(DuplicateRecheck, SessionRowsAreComparedAgainAndAnEditedKeptCopyKeepsTheOther)
{
    makePair();
    const std::string other = tree.write("keep/b.txt", "second group");
    tree.write("copy/b.txt", "second group");
    addSearchedRow(copies, other, false, 2);
    addSearchedRow(copies, tree.path("copy/b.txt"), true, 2);
    ResultList empty[3] = {ResultList{ResultKind::BySize}, ResultList{ResultKind::ByMask},
                           ResultList{ResultKind::Old}};
    // Empty lists stand in the session's other three kinds, in the order the struct takes them.
    dw::ConstSessionLists lists{&empty[1], &empty[0], &copies, &empty[2]};
    dw::Progress progress;
    ASSERT_EQ(dw::saveSession(tree.path("s.dwx"), lists, progress), dw::SessionStatus::Ok);

    // Edited after the search, same size: its old bytes live only in the other copy.
    rewriteInPlace(kept, 99, static_cast<char>(content[99] ^ 1));
    dw::ResultSet loaded;
    ASSERT_EQ(dw::loadSession(tree.path("s.dwx"), loaded, progress), dw::SessionStatus::Ok);
    ResultList& back = loaded.list(ResultKind::Duplicates);
    // Four rows, two groups of two, as saved.
    ASSERT_EQ(back.size(), 4u);
    // Marks are set again on the loaded rows; the test expects copy/a.bin and copy/b.txt to be the
    // marked ones.
    dw::markCopies(back);
    auto report = operations.deleteChecked(back, ownDelete());
    EXPECT_EQ(report.changed, Paths{marked});
    EXPECT_EQ(dwtest::readFile(marked), content);
    EXPECT_FALSE(exists(tree.path("copy/b.txt")));  // proved byte by byte, then deleted
    EXPECT_EQ(report.done, 1u);
}

// A bind mount shows real/only.bin again as view/only.bin, so a group of two names holds one file.
// Deleting the marked name would delete the only copy, so the group has no kept copy.
TEST_F(DuplicateRecheck, OneFileSeenTwiceThroughABindMountIsNoKeptCopy)
{
    tree.write("real/only.bin", "the only copy");
    tree.mkdir("view");
    auto bound = ScopedMount::bind(tree.path("real"), tree.path("view"));
    if (!bound)
        GTEST_SKIP() << "a bind mount needs root";
    // A session names the one file twice, as a group of two.
    ResultList twice{ResultKind::Duplicates};
    // 13 is the size of "the only copy"; both rows are in group 1.
    twice.addLoadedRow(tree.path("real/only.bin"), dw::attr::Archive, 13, 0, 1, false);
    twice.addLoadedRow(tree.path("view/only.bin"), dw::attr::Archive, 13, 0, 1, false);
    dw::markCopies(twice);
    // The set holds the group numbers left without a kept copy.
    EXPECT_EQ(dw::groupsWithoutKeptCopy(twice, {&twice}), (std::set<std::uint32_t>{1}));
    EXPECT_EQ(dw::recheckDuplicate(rowsOf(twice), twice.row(1)), RecheckOutcome::NoKeptCopy);

    // Declines the question asked when every copy of a group would go, so the run does not start.
    prompts.allCopiesAnswer = false;
    auto report = operations.deleteChecked(twice, ownDelete());
    EXPECT_EQ(prompts.allCopiesQuestions, 1);
    EXPECT_FALSE(report.ran);
    EXPECT_EQ(dwtest::readFile(tree.path("real/only.bin")), "the only copy");
}

// Through an overlay, merged/data.bin shows the lower file. The two rows name the same data
// although their device numbers differ, so the lower file cannot count as the kept copy of itself.
TEST_F(DuplicateRecheck, AnOverlaysViewOfALowerFileIsNoKeptCopy)
{
    tree.write("lower/data.bin", "lower only");
    tree.mkdir("upper");
    tree.mkdir("work");
    tree.mkdir("merged");
    const std::string options = "lowerdir=" + tree.path("lower") + ",upperdir=" + tree.path("upper") +
                                ",workdir=" + tree.path("work");
    if (::mount("overlay", tree.path("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "an overlay mount needs root and overlayfs (" << std::strerror(errno) << ")";
    // Detaches the overlay when the test leaves, even through a failed ASSERT; MNT_DETACH lets it
    // go even if it is still in use.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tree.path("merged")};

    ResultList pair{ResultKind::Duplicates};
    addSearchedRow(pair, tree.path("merged/data.bin"), false, 1);
    addSearchedRow(pair, tree.path("lower/data.bin"), true, 1);
    // Different devices: the rows do not look like one file by device and inode, yet the recheck
    // must still give NoKeptCopy.
    ASSERT_NE(pair.row(0).device, pair.row(1).device);
    EXPECT_EQ(dw::recheckDuplicate(rowsOf(pair), pair.row(1)), RecheckOutcome::NoKeptCopy);
    EXPECT_EQ(dw::groupsWithoutKeptCopy(pair, {&pair}), (std::set<std::uint32_t>{1}));
    prompts.allCopiesAnswer = false;
    operations.deleteChecked(pair, ownDelete());
    // Declined, the lower file still shows through the overlay.
    EXPECT_EQ(dwtest::readFile(tree.path("merged/data.bin")), "lower only");
}

// Both rows marked and the question answered yes: the whole group goes, after one question.
TEST_F(DuplicateRecheck, AGroupTheUserLetsGoWholeIsNotHeldBack)
{
    makePair();
    copies.setChecked(0, true);
    prompts.allCopiesAnswer = true;
    auto report = operations.deleteChecked(copies, ownDelete());
    EXPECT_EQ(prompts.allCopiesQuestions, 1);
    EXPECT_EQ(report.done, 2u);
    EXPECT_FALSE(exists(kept) || exists(marked));
}

TEST_F(DuplicateRecheck, AsAnOrdinaryUserTheCopiesAreComparedWithoutTouchingThem)
{
    makePair();
    // Changed since the search: the bytes are compared, through handles that
    // leave the access times as they were.
    rewriteInPlace(kept, 3, content[3]);
    // Puts the modification time half an hour back, away from the hour both files had.
    tree.age("keep/a.bin", 1800);
    // Access time in nanoseconds, read without following links.
    const auto accessed = [](const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return dw::platform::toNanoseconds(st.st_atim);
    };
    const auto keptAccess = accessed(kept);
    // The run as the ordinary user must delete the marked copy and leave the kept copy's access
    // time as it was, both inside that run and afterwards.
    EXPECT_TRUE(TempTree::runAsUser([&] {
        auto report = operations.deleteChecked(copies, ownDelete());
        return report.done == 1 && !exists(marked) && accessed(kept) == keptAccess;
    }));
    EXPECT_FALSE(exists(marked));
    EXPECT_EQ(accessed(kept), keptAccess);
}

// Default settings send the copy to the Trash. The run happens in a child process whose home is
// home/, and the lambda returns "" or what went wrong. The kept copy changes while the question
// waits, so the Trash must not take the marked one.
TEST_F(DuplicateRecheck, TheTrashTakesOnlyACopyStillProved)
{
    makePair();
    const std::string home = tree.mkdir("home");
    prompts.onQuestion = [&] { rewriteInPlace(kept, 1, static_cast<char>(content[1] ^ 1)); };
    const std::string outcome = dwtest::inChildWithHome(home, "", tree.mkdir("cwd"), [&]() -> std::string {
        auto report = operations.deleteChecked(copies, dw::SearchSettings{});
        // The Trash question is expected once, for one file.
        if (prompts.trashCounts != std::vector<std::size_t>{1})
            return "the Trash question was not asked once";
        if (report.changed != Paths{marked} || !exists(marked))
            return "the changed copy's twin went to the Trash";
        return {};
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(dwtest::readFile(marked), content);
}

// Three folders are marked in a by-mask list. Both copies of group 1 in copies lie below f1 and
// f2, so deleting the folders would take every copy, and the all-copies question is asked first.
// Declined, nothing runs.
TEST_F(DuplicateRecheck, FoldersMarkedInAnotherListAboveEveryCopyAskFirst)
{
    const std::string one = tree.write("f1/x", "in two folders");
    const std::string two = tree.write("f2/x", "in two folders");
    tree.write("f3/y", "alone");
    addSearchedRow(copies, one, false, 1);
    addSearchedRow(copies, two, false, 1);
    ResultList folders{ResultKind::ByMask};
    for (const char* name : {"f1", "f2", "f3"})
        addSearchedRow(folders, tree.path(name), true);

    prompts.allCopiesAnswer = false;
    auto report = operations.deleteChecked(folders, ownDelete(), &copies);
    EXPECT_EQ(prompts.allCopiesQuestions, 1);
    EXPECT_FALSE(report.ran);
    EXPECT_TRUE(exists(one) && exists(two));

    // One folder keeps a copy: no question, the others go.
    folders.setChecked(1, false);
    report = operations.deleteChecked(folders, ownDelete(), &copies);
    EXPECT_EQ(prompts.allCopiesQuestions, 1);
    EXPECT_EQ(report.done, 2u);
    EXPECT_FALSE(exists(one));
    EXPECT_EQ(dwtest::readFile(two), "in two folders");
}

}  // namespace
