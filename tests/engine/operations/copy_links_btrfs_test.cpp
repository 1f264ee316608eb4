// Shared data (FIDEDUPERANGE) and the extent map on a real btrfs image, and
// compression passing over shared data. Skipped, with the reason, where no
// btrfs can be mounted (not root, no loop devices, no btrfs-progs).

#include "engine/operations/copy_links_fixture.h"
#include "engine/operations/file_operations.h"
#include "platform/data_sharing.h"
#include "platform/extent_sharing.h"
#include "platform/safe_path.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using dw::LinkMethod;
using dw::LinkOutcome;
using dwtest::lstatOf;
using dwtest::readFile;
using dwtest::sameInode;
using dwtest::ScopedMount;

// Each test runs on a btrfs image mounted below the tree's "mnt" folder; the mount member is
// destroyed before the tree of the base fixture, so the image is unmounted before its folder goes.
class OnBtrfs : public dwtest::LinkFixture {
protected:
    void SetUp() override
    {
        // The mount point has to exist before ScopedMount::btrfs can mount the image on it.
        tree.mkdir("mnt");
        std::string why;
        mount = ScopedMount::btrfs(tree.path("image.btrfs"), tree.path("mnt"), why);
        // Without a mount the test is skipped in SetUp, with the reason ScopedMount wrote into
        // `why`, so no test body ever runs against a plain folder.
        if (!mount)
            GTEST_SKIP() << why;
    }
    // Writes below "mnt", so the file lands on the btrfs image rather than in the surrounding
    // temporary tree.
    std::string onDisk(const std::string& name, const std::string& content)
    {
        return tree.write("mnt/" + name, content);
    }
    // Reports how much of a file's extent map is shared, through dw::platform::extentSharing on a
    // read-only descriptor; the tests compare its `shared` count with zero or with `mapped`.
    static dw::platform::ExtentSharing sharingOf(const std::string& path)
    {
        dw::platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(fd.valid()) << path;
        return dw::platform::extentSharing(fd.get());
    }
    // A subvolume below the mount made by the kernel's own request; it gets
    // a device number of its own, as every btrfs subvolume does.
    void makeSubvolume(const std::string& name)
    {
        dw::platform::UniqueFd parent(::open(tree.path("mnt").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent.valid());
        struct btrfs_ioctl_vol_args args {};
        // `args` is zero-filled first, and the subvolume is named relative to the open mount
        // folder.
        std::strncpy(args.name, name.c_str(), BTRFS_PATH_NAME_MAX);
        ASSERT_EQ(::ioctl(parent.get(), BTRFS_IOC_SUBVOL_CREATE, &args), 0) << std::strerror(errno);
        // The subvolume is made by the ioctl, so it is handed to the tree's user like the rest of
        // the tree.
        tree.ownAsUser(tree.path("mnt/" + name));
    }
    // A test-only clone (never used by the program: it does not compare).
    static void cloneInto(const std::string& from, const std::string& to)
    {
        dw::platform::UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        dw::platform::UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(source.valid() && target.valid());
        // FICLONE makes the target share every extent of the source without comparing bytes,
        // giving a file whose data is already shared elsewhere.
        ASSERT_EQ(::ioctl(target.get(), FICLONE, source.get()), 0);
    }

    std::unique_ptr<ScopedMount> mount;  // after the tree: unmounted first
};

TEST_F(OnBtrfs, SharedDataKeepsTheCopysInodeOwnerModeAndTimesAndFreesItsData)
{
    const std::string content = dwtest::makeBytes(300000, 7);
    const std::string kept = onDisk("kept.bin", content);
    const std::string copy = onDisk("copy.bin", content);
    // The copy gets a mode unlike the kept file's, which is what later makes the hard link refuse
    // with DifferentAccess.
    ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
    ::sync();
    addGroup(1, {kept, copy});
    const struct stat before = lstatOf(copy);
    EXPECT_EQ(sharingOf(copy).shared, 0u);
    EXPECT_EQ(dw::linkAvailability(list, LinkMethod::SharedData), dw::LinkAvailability::Available);
    const dw::LinkPlan plan = dw::planLinks(list, LinkMethod::SharedData);
    // Linking frees the copy's own blocks, so the plan counts at least its 300000 bytes.
    EXPECT_GE(plan.bytesToFree, content.size());

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::SharedData, progress);
    // On failure the message shows the first reason the copy was left, as a number.
    ASSERT_EQ(report.linked, 1u) << (report.left.empty() ? 0 : static_cast<int>(report.left[0].why));
    EXPECT_EQ(report.freedBytes, plan.bytesToFree);
    const struct stat after = lstatOf(copy);
    // Sharing data swaps the blocks under the copy, not the copy itself: inode, owner, mode and
    // modification time must all stay.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(sameInode(kept, copy));
    EXPECT_EQ(readFile(copy), content);
    ::sync();
    // After the link every mapped byte of the copy is shared, and the kept file now shares too.
    EXPECT_EQ(sharingOf(copy).shared, sharingOf(copy).mapped);
    EXPECT_GT(sharingOf(kept).shared, 0u);
    EXPECT_EQ(list.row(1).link, dw::RowLink::SharedData);
    // A linked row is unchecked and marked as linked by shared data.
    EXPECT_FALSE(list.row(1).checked);

    // Already shared: nothing more to free, by either operation.
    list.setChecked(1, true);
    // Marked again, the pair frees nothing by either method, since the copy's blocks are already
    // the kept file's.
    EXPECT_EQ(dw::planLinks(list, LinkMethod::SharedData).bytesToFree, 0u);
    EXPECT_EQ(dw::planLinks(list, LinkMethod::HardLink).bytesToFree, 0u);
    const dw::LinkReport again = dw::linkCopies(list, LinkMethod::SharedData, progress);
    EXPECT_EQ(again.linked, 1u);
    EXPECT_EQ(again.freedBytes, 0u);
    // A hard link would give the copy's name the kept file's mode: not
    // until the modes agree.
    list.setChecked(1, true);
    EXPECT_EQ(outcomes(dw::linkCopies(list, LinkMethod::HardLink, progress)),
              std::vector<LinkOutcome>{LinkOutcome::DifferentAccess});
    EXPECT_FALSE(sameInode(kept, copy));
    // Only the permission bits (07777) are copied, so the two modes agree and the hard link can go
    // ahead.
    ASSERT_EQ(::chmod(copy.c_str(), lstatOf(kept).st_mode & 07777), 0);
    const dw::LinkReport hard = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(hard.linked, 1u);
    // The data was already shared, so replacing the copy's name with a hard link frees no bytes.
    EXPECT_EQ(hard.freedBytes, 0u);
    EXPECT_TRUE(sameInode(kept, copy));
}

// Subvolumes of one btrfs have device numbers of their own, yet share data
// with each other; a hard link cannot cross them.
TEST_F(OnBtrfs, SharedDataReachesAcrossSubvolumesOfOneFileSystem)
{
    makeSubvolume("one");
    makeSubvolume("two");
    const std::string content = dwtest::makeBytes(300000, 11);
    const std::string kept = onDisk("one/kept.bin", content);
    // Inode numbers start afresh in each subvolume: one more file keeps the
    // two copies' numbers apart, as they mostly are.
    onDisk("two/first.txt", "first");
    const std::string copy = onDisk("two/copy.bin", content);
    ::sync();
    // The two subvolumes report different device numbers, which is what a hard link is refused
    // over.
    ASSERT_NE(lstatOf(kept).st_dev, lstatOf(copy).st_dev);
    addGroup(1, {kept, copy});
    const struct stat before = lstatOf(copy);

    EXPECT_EQ(outcomes(dw::linkCopies(list, LinkMethod::HardLink, progress)),
              std::vector<LinkOutcome>{LinkOutcome::OtherFileSystem});
    // The refused hard link leaves no temporary name behind in the mount.
    EXPECT_TRUE(dwtest::noPrivateNamesBelow(tree.path("mnt/")));
    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::SharedData, progress);
    ASSERT_EQ(report.linked, 1u) << (report.left.empty() ? 0 : static_cast<int>(report.left[0].why));
    EXPECT_GT(report.freedBytes, 0u);
    const struct stat after = lstatOf(copy);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Shared data across subvolumes keeps the copy's inode and device: only its blocks change.
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_TRUE(readFile(copy) == content);
    ::sync();
    EXPECT_EQ(sharingOf(copy).shared, sharingOf(copy).mapped);
}

// Bytes written through a mapping after the proof, into either file: the
// copy keeps its own bytes and shares nothing.
TEST_F(OnBtrfs, SharedDataLeavesAPairChangedAfterItsProof)
{
    // Both sides are tried: an edit to either file after the proof must stop the sharing.
    for (const bool editKept : {false, true}) {
        SCOPED_TRACE(editKept ? "kept edited" : "copy edited");
        const std::string content = dwtest::makeBytes(200000, editKept ? 13 : 12);
        const std::string folder = editKept ? "kept-edited/" : "copy-edited/";
        const std::string kept = onDisk(folder + "kept.bin", content);
        const std::string copy = onDisk(folder + "copy.bin", content);
        ::sync();
        // Cleared so that each pass's list holds only its own group.
        list.deleteAllRows();
        addGroup(1, {kept, copy});
        // The edit is made once linkCopies shows its progress, so it falls between the comparison
        // and the act.
        progress.onShow = [&](const std::string&) {
            dwtest::writeThroughSharedMapping(editKept ? kept : copy, 150000);
        };

        const dw::LinkReport report = dw::linkCopies(list, LinkMethod::SharedData, progress);
        EXPECT_EQ(outcomes(report), std::vector<LinkOutcome>{LinkOutcome::Changed});
        std::string changed = content;
        // The expected bytes flip offset 150000 with 0x5a, as writeThroughSharedMapping does.
        changed[150000] = static_cast<char>(changed[150000] ^ 0x5a);
        EXPECT_TRUE(readFile(copy) == (editKept ? content : changed));
        EXPECT_TRUE(readFile(kept) == (editKept ? changed : content));
        ::sync();
        EXPECT_EQ(sharingOf(copy).shared, 0u);
        // A pair left as changed keeps its row checked and shares nothing.
        EXPECT_TRUE(list.row(1).checked);
    }
}

TEST_F(OnBtrfs, AHardLinkOverDataSharedElsewhereFreesOnlyWhatWasNotShared)
{
    const std::string content = dwtest::makeBytes(200000, 9);
    const std::string kept = onDisk("kept.bin", content);
    const std::string copy = onDisk("copy.bin", content);
    // The clone shares the copy's blocks, so those blocks stay in use after the copy's name is
    // relinked.
    cloneInto(copy, tree.path("mnt/snapshot-of-copy.bin"));
    ::sync();
    ASSERT_GT(sharingOf(copy).shared, 0u);
    addGroup(1, {kept, copy});

    const dw::LinkReport report = dw::linkCopies(list, LinkMethod::HardLink, progress);
    EXPECT_EQ(report.linked, 1u);
    EXPECT_EQ(report.freedBytes, 0u);  // the snapshot still holds every block
    EXPECT_TRUE(sameInode(kept, copy));
    EXPECT_EQ(readFile(tree.path("mnt/snapshot-of-copy.bin")), content);
}

TEST_F(OnBtrfs, TheKernelRefusesRangesThatDifferAndChangesNothing)
{
    // One full share range plus 4 MiB makes two ranges; the byte flipped at size - 10 lies in the
    // second, since 10 is less than 4 MiB.
    const std::uint64_t size = dw::platform::kShareRangeBytes + (4 << 20);
    std::string content(size, 'r');
    const std::string source = onDisk("source.bin", content);
    content[size - 10] ^= 0x5a;  // differs in the second range only
    const std::string destination = onDisk("destination.bin", content);
    ::sync();
    dw::platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    dw::platform::UniqueFd out(::open(destination.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(in.valid() && out.valid());
    EXPECT_TRUE(dw::platform::supportsDataSharing(in.get()));

    // The kernel compares each range before sharing it; the result says Differs and counts only
    // the first range's kShareRangeBytes as shared.
    const dw::platform::ShareResult result = dw::platform::shareIdenticalData(in.get(), out.get(), size);
    EXPECT_EQ(result.status, dw::platform::ShareStatus::Differs);
    EXPECT_EQ(result.bytes, dw::platform::kShareRangeBytes);  // the first range was equal
    // The refused range leaves the destination's own bytes, flipped byte included, as they were.
    EXPECT_EQ(readFile(destination), content);
}

TEST_F(OnBtrfs, CompressionPassesOverSharedDataAndSaysHowMany)
{
    // 400000 equal bytes compress well, so only the shared data can keep a file from being
    // compressed.
    const std::string content(400000, 'c');
    const std::string shared = onDisk("shared.txt", content);
    // "shared.txt" gets its extents shared with a clone, while "plain.txt" has the same bytes with
    // nothing shared.
    cloneInto(shared, tree.path("mnt/clone.txt"));
    const std::string plain = onDisk("plain.txt", content);
    ::sync();
    dw::ResultList files(dw::ResultKind::ByMask);
    dwtest::addRow(files, shared);
    dwtest::addRow(files, plain);
    dwtest::ScriptedPrompts prompts;
    dw::FileOperations operations(prompts);

    dw::CompressTally tally;
    // compressChecked returns how many files it compressed, 1 here, and counts in the tally the
    // one it passed over for its shared data.
    EXPECT_EQ(operations.compressChecked(files, progress, &tally), 1u);
    EXPECT_EQ(tally.shared, 1u);
    EXPECT_NE(files.row(0).textColour, dw::kCompressedRowColour);
    EXPECT_EQ(files.row(1).textColour, dw::kCompressedRowColour);
    ::sync();
    // The passed-over file still shares its data with the clone.
    EXPECT_GT(sharingOf(shared).shared, 0u);
}

}  // namespace
