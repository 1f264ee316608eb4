// Replacing marked duplicates by hard links to their kept copies, on the
// file system of the temporary folder and on mounts made for the test.

#include "engine/operations/copy_links_fixture.h"
#include "platform/data_sharing.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using dw::LinkMethod;
using dw::LinkOutcome;
using dwtest::lstatOf;
using dwtest::noPrivateNamesBelow;
using dwtest::readFile;
using dwtest::sameInode;
using dwtest::ScopedMount;

// Adds nothing to LinkFixture: the tests below use its tree, list, progress and helpers such as
// addGroup, rowOf and outcomes.
class HardLinks : public dwtest::LinkFixture {};

// Group 1 holds kept, first and unmarked, and two marked copies; linkedCopy also has a second name
// made by link(). Replacing copy's name drops its file's only name and so its blocks. Replacing
// linkedCopy's name leaves its inode alive under otherName, so only copy's bytes count as freed.
TEST_F(HardLinks, CopiesBecomeNamesOfTheKeptFileAndOnlyLastNamesCountAsFreed)
{
    const std::string content = dwtest::makeBytes(70000, 3);
    const std::string kept = tree.write("a/kept.bin", content);
    const std::string copy = tree.write("b/copy.bin", content);
    const std::string linkedCopy = tree.write("c/copy.bin", content);
    const std::string otherName = tree.path("c/other-name.bin");
    ASSERT_EQ(::link(linkedCopy.c_str(), otherName.c_str()), 0);
    addGroup(1, {kept, copy, linkedCopy});
    // st_blocks counts 512-byte units whatever the block size, so this is the space the copy
    // takes. With 4 KiB blocks, 70000 bytes fill 18 blocks: 144 units, or 73728 bytes.
    const auto copyBytes = static_cast<std::uint64_t>(lstatOf(copy).st_blocks) * 512;
    // Its inode is what the linked rows must name afterwards, and its modification time must come
    // through unchanged.
    const struct stat keptBefore = lstatOf(kept);

    // Both marked rows are planned, but bytesToFree counts only names that are the last of their
    // file.
    const dw::LinkPlan plan = dw::planLinks(list, LinkMethod::HardLink);
    EXPECT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.bytesToFree, copyBytes);  // the other copy keeps its other name

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    // Each marked name now names kept's inode; left is empty because no row was refused.
    EXPECT_EQ(report.linked, 2u);
    EXPECT_TRUE(report.left.empty());
    EXPECT_EQ(report.freedBytes, copyBytes);
    EXPECT_TRUE(sameInode(kept, copy));
    EXPECT_TRUE(sameInode(kept, linkedCopy));
    // Three names: kept's own, copy's and linkedCopy's.
    EXPECT_EQ(lstatOf(kept).st_nlink, 3u);
    // Linking must not write the kept file; a write would stamp a new modification time.
    EXPECT_EQ(lstatOf(kept).st_mtim.tv_nsec, keptBefore.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(copy), content);
    // The copy's other name still has the old file and its bytes.
    EXPECT_EQ(readFile(otherName), content);
    // otherName lost its partner name, so its count fell from 2 to 1.
    EXPECT_EQ(lstatOf(otherName).st_nlink, 1u);
    EXPECT_TRUE(noPrivateNamesBelow(tree.root()));
    // The rows stay, linked, unchecked, with the file they name now.
    ASSERT_EQ(list.size(), 3u);
    // The inode is kept's, and sizeOnDisk is 0 because these names add no space of their own
    // beyond the kept file.
    for (const std::string& path : {copy, linkedCopy}) {
        const dw::ResultRow& row = list.row(rowOf(path));
        EXPECT_EQ(row.link, dw::RowLink::HardLink);
        EXPECT_FALSE(row.checked);
        EXPECT_EQ(row.inode, keptBefore.st_ino);
        EXPECT_EQ(row.sizeOnDisk, 0u);
    }
    EXPECT_EQ(list.checkedCount(), 0u);
    // One show per marked row, in row order.
    EXPECT_EQ(progress.shownPaths, (std::vector<std::string>{copy, linkedCopy}));

    // Marked again, the pairs are one file already: nothing happens.
    list.setChecked(rowOf(copy), true);
    // Only copy is marked again; its name already holds kept's inode, so the run counts it as
    // alreadyLinked and frees nothing.
    const dw::LinkReport again = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(again.linked, 0u);
    EXPECT_EQ(again.alreadyLinked, 1u);
    EXPECT_EQ(again.freedBytes, 0u);
    EXPECT_TRUE(sameInode(kept, copy));
}

// Every row of group 1 is marked, so no unmarked row is left to link to. The plan sets both rows
// aside as withoutKeptCopy, and the run reports NoKeptCopy for each without touching them.
TEST_F(HardLinks, AGroupWithEveryRowMarkedIsNeverTouched)
{
    const std::string first = tree.write("first.txt", "same");
    const std::string second = tree.write("second.txt", "same");
    dwtest::addSearchedRow(list, first, true, 1);
    dwtest::addSearchedRow(list, second, true, 1);

    const dw::LinkPlan plan = dw::planLinks(list, LinkMethod::HardLink);
    EXPECT_TRUE(plan.rows.empty());
    EXPECT_EQ(plan.withoutKeptCopy.size(), 2u);
    EXPECT_EQ(dw::linkAvailability(list, LinkMethod::HardLink), dw::LinkAvailability::NothingToLink);
    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(report.linked, 0u);
    EXPECT_EQ(outcomes(report), (std::vector<LinkOutcome>{LinkOutcome::NoKeptCopy, LinkOutcome::NoKeptCopy}));
    EXPECT_FALSE(sameInode(first, second));
    EXPECT_TRUE(list.row(0).checked && list.row(1).checked);
}

// Two groups are changed after their rows were made. Group 1's copy is a new file of the same 14
// bytes. Group 2's kept file keeps its inode and size but gets new first bytes. Either way the
// step must find the bytes unequal and report Changed.
TEST_F(HardLinks, ACopyChangedSinceTheSearchStaysAsItIs)
{
    const std::string kept = tree.write("kept.txt", "original bytes");
    const std::string copy = tree.write("copy.txt", "original bytes");
    const std::string keptChanged = tree.write("g2/kept.txt", "second group");
    const std::string copy2 = tree.write("g2/copy.txt", "second group");
    addGroup(1, {kept, copy});
    addGroup(2, {keptChanged, copy2});
    dwtest::replaceFile(copy, "edited! bytes!");  // the same size, another file
    {
        // r+ opens without truncating, so SECOND overwrites the first six bytes of "second group"
        // and the size stays 12.
        FILE* file = std::fopen(keptChanged.c_str(), "r+");  // the same inode, new bytes
        ASSERT_NE(file, nullptr);
        std::fputs("SECOND", file);
        std::fclose(file);
    }

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(report.linked, 0u);
    EXPECT_EQ(outcomes(report), (std::vector<LinkOutcome>{LinkOutcome::Changed, LinkOutcome::Changed}));
    EXPECT_EQ(readFile(copy), "edited! bytes!");
    EXPECT_EQ(readFile(copy2), "second group");
    // Group 2 stays unlinked too: the change was on its kept side.
    EXPECT_FALSE(sameInode(keptChanged, copy2));
    EXPECT_TRUE(noPrivateNamesBelow(tree.root()));
    // Row 1 is group 1's copy; a row reported Changed stays marked.
    EXPECT_TRUE(list.row(1).checked);
}

// onShow runs as the step reaches copy and exchanges copy's name with bystander's, so that name
// now holds a file the step did not prove. Both files must stay whole: the duplicate under
// bystander's name, the unmarked text under copy's.
TEST_F(HardLinks, ANameSwappedAfterTheProofKeepsBothFilesWhole)
{
    const std::string kept = tree.write("kept.txt", "duplicate");
    const std::string copy = tree.write("copy.txt", "duplicate");
    const std::string bystander = tree.write("bystander.txt", "not marked");
    addGroup(1, {kept, copy});
    progress.onShow = [&](const std::string& shown) {
        if (shown == copy) {
            // RENAME_EXCHANGE swaps the two names in one step, so neither name is ever missing.
            EXPECT_EQ(::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, bystander.c_str(), RENAME_EXCHANGE), 0);
        }
    };

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(report.linked, 0u);
    EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::Changed});
    EXPECT_EQ(readFile(copy), "not marked");
    EXPECT_EQ(readFile(bystander), "duplicate");
    // kept still has one name: no link was made to either file.
    EXPECT_EQ(lstatOf(kept).st_nlink, 1u);
    EXPECT_TRUE(noPrivateNamesBelow(tree.root()));
}

// The kept file lies on a tmpfs mounted under the tree and the copy on the tree's own file system.
// A hard link cannot join names on two file systems, so the row is reported as OtherFileSystem and
// kept.
TEST_F(HardLinks, AKeptCopyOnAnotherFileSystemLeavesTheRow)
{
    if (!dwtest::TempTree::runningAsRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    tree.mkdir("elsewhere");
    auto mount = ScopedMount::tmpfs(tree.path("elsewhere"), dwtest::TempTree::userUid());
    // A null mount means the mount was refused.
    if (!mount)
        GTEST_SKIP() << "tmpfs mount refused here";
    const std::string kept = tree.write("elsewhere/kept.txt", "cross");
    const std::string copy = tree.write("here/copy.txt", "cross");
    addGroup(1, {kept, copy});
    const struct stat before = lstatOf(copy);

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::OtherFileSystem});
    const struct stat after = lstatOf(copy);
    // The same inode and one link: the copy's name was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(readFile(copy), "cross");
    EXPECT_TRUE(list.row(1).checked);
    EXPECT_TRUE(noPrivateNamesBelow(tree.path("here/")));
    // Nor is shared data offered across file systems.
    EXPECT_EQ(outcomes(dw::linkCopies(list, LinkMethod::SharedData, progress)),
              std::vector<LinkOutcome>{LinkOutcome::OtherFileSystem});
}

// data is mounted again at view, and view is made read only. The rows name files through view, so
// the step meets a read-only file system while data itself stays writable.
TEST_F(HardLinks, AReadOnlyFileSystemReportsTheRowAndChangesNothing)
{
    if (!dwtest::TempTree::runningAsRoot())
        GTEST_SKIP() << "a read-only bind mount needs root";
    const std::string kept = tree.write("data/kept.txt", "ro bytes");
    tree.write("data/copy.txt", "ro bytes");
    tree.mkdir("view");
    auto mount = ScopedMount::bind(tree.path("data"), tree.path("view"));
    // Linux ignores a read-only flag on the call that makes a bind mount, so the view is remounted
    // read only in a second call.
    if (!mount || ::mount(nullptr, tree.path("view").c_str(), nullptr,
                          MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "read-only bind mount refused here";
    const std::string viewKept = tree.path("view/kept.txt");
    const std::string viewCopy = tree.path("view/copy.txt");
    addGroup(1, {viewKept, viewCopy});
    const ino_t inode = lstatOf(viewCopy).st_ino;

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::ReadOnly});
    EXPECT_EQ(lstatOf(viewCopy).st_ino, inode);
    // Seen through data, kept's count of 1 shows no link was made.
    EXPECT_EQ(lstatOf(kept).st_nlink, 1u);
    EXPECT_TRUE(noPrivateNamesBelow(tree.path("data/")));
    EXPECT_TRUE(list.row(1).checked);
}

// runAsUser runs the lambda as the ordinary user and passes back its result, so the link is made
// with that user's rights alone. The copy's name then carries ownerUid as owner.
TEST_F(HardLinks, WorksForAnOrdinaryUserInTheirOwnFolders)
{
    const std::string kept = tree.write("mine/kept.txt", "user bytes");
    const std::string copy = tree.write("mine/copy.txt", "user bytes");
    addGroup(1, {kept, copy});
    EXPECT_TRUE(dwtest::TempTree::runAsUser([&] {
        dwtest::RecordingProgress quiet;
        const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, quiet);
        return report.linked == 1 && report.left.empty();
    }));
    EXPECT_TRUE(sameInode(kept, copy));
    EXPECT_EQ(lstatOf(copy).st_uid, dwtest::TempTree::ownerUid());
}

// Four rows: kept at 0 and three copies at 1 to 3, all with the same bytes.
TEST_F(HardLinks, CancelStopsAfterTheCurrentPair)
{
    std::vector<std::string> copies;
    const std::string kept = tree.write("kept.txt", "many");
    for (int i = 0; i < 3; ++i)
        copies.push_back(tree.write("copy" + std::to_string(i) + ".txt", "many"));
    std::vector<std::string> group{kept};
    group.insert(group.end(), copies.begin(), copies.end());
    addGroup(1, group);
    // With cancelAfter at 1, the run is expected to finish the first pair and stop: one link,
    // cancelled set, rows 2 and 3 still marked.
    progress.cancelAfter = 1;

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.linked, 1u);
    EXPECT_TRUE(sameInode(kept, copies[0]));
    EXPECT_FALSE(sameInode(kept, copies[1]));
    EXPECT_TRUE(list.row(2).checked && list.row(3).checked);
}

// Both files are on one tmpfs: hard links are available there but shared data is not.
// linkAvailability tells the two apart, and a SharedData run reports Unsupported and leaves the
// copy's inode, modification time and bytes as they were.
TEST_F(HardLinks, SharedDataIsRefusedWhereTheFileSystemCannotShare)
{
    if (!dwtest::TempTree::runningAsRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    tree.mkdir("tmpfs");
    auto mount = ScopedMount::tmpfs(tree.path("tmpfs"), dwtest::TempTree::userUid());
    if (!mount)
        GTEST_SKIP() << "tmpfs mount refused here";
    const std::string kept = tree.write("tmpfs/kept.txt", "no sharing here");
    const std::string copy = tree.write("tmpfs/copy.txt", "no sharing here");
    addGroup(1, {kept, copy});
    const struct stat before = lstatOf(copy);

    EXPECT_EQ(dw::linkAvailability(list, LinkMethod::SharedData), dw::LinkAvailability::NoSharedData);
    EXPECT_EQ(dw::linkAvailability(list, LinkMethod::HardLink), dw::LinkAvailability::Available);
    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::SharedData, progress);
    EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::Unsupported});
    const struct stat after = lstatOf(copy);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(copy), "no sharing here");
    EXPECT_TRUE(list.row(1).checked);
}

}  // namespace

namespace {

// Another program keeps exchanging the copy's name with an unmarked file's
// while the links are made, at every moment of the act: whatever the timing,
// the unmarked file keeps its bytes and its own inode under one of the two
// names. A private name can be left only by an exchange right while the act
// puts the names back, and then it holds the marked copy, whole.
TEST_F(HardLinks, ANameExchangedOverAndOverNeverCostsTheUnmarkedFile)
{
    // kept is written once; copy and bystander are made again each round.
    const std::string kept = tree.write("kept.txt", "duplicate");
    const std::string copy = tree.path("copy.txt");
    const std::string bystander = tree.path("bystander.txt");
    std::atomic<bool> stop{false};
    // Forty rounds let the exchanges fall at different moments of the act.
    for (int round = 0; round < 40; ++round) {
        list.deleteAllRows();
        ::unlink(copy.c_str());
        ::unlink(bystander.c_str());
        // Made again after the unlinks above, since the last round may have linked or exchanged
        // them.
        tree.write("copy.txt", "duplicate");
        tree.write("bystander.txt", "not marked");
        addGroup(1, {kept, copy});
        // Reset before the thread starts, or after the first round it would stop at once.
        stop = false;
        std::thread swapper([&] {
            // At most 20000 exchanges; stop ends the loop sooner once linkCopies has returned.
            for (int i = 0; i < 20000 && !stop.load(); ++i)
                (void)::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, bystander.c_str(), RENAME_EXCHANGE);
        });
        dwtest::RecordingProgress quiet;
        (void)dw::linkCopies(list, LinkMethod::HardLink, quiet);
        // Set only after the run returns, so exchanges go on through the whole act.
        stop = true;
        swapper.join();
        const std::string atCopy = readFile(copy), atBystander = readFile(bystander);
        // Whichever name now reads the unmarked text holds the unmarked file.
        const std::string& unmarked = atCopy == "not marked" ? copy : bystander;
        // Exactly one of the two names must read the unmarked text: it is neither lost nor
        // doubled.
        ASSERT_TRUE((atCopy == "not marked") != (atBystander == "not marked"))
            << "round " << round << ": " << atCopy << " / " << atBystander;
        // The unmarked file must not have become a name of kept, nor have gained another name.
        EXPECT_FALSE(sameInode(unmarked, kept)) << "round " << round;
        EXPECT_EQ(lstatOf(unmarked).st_nlink, 1u) << "round " << round;
        // Any private name left in the tree must hold the duplicate; it is removed so the next
        // round starts without it.
        for (const std::string& path : dw::listFolderContents(tree.root()))
            if (path.find(dw::kPrivateNamePrefix) != std::string::npos) {
                EXPECT_EQ(readFile(path), "duplicate") << "round " << round;
                ::unlink(path.c_str());
            }
    }
}

}  // namespace
