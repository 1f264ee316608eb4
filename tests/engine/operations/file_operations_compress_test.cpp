/*
 * Tests compressChecked on a size list: where the file system cannot compress (the temporary
 * folder's own, or a tmpfs), every row keeps its colour and size and a tally says why, and on a
 * mounted btrfs image the checked files gain the compression flag, the compressed colour and their
 * new size on disk. Two helpers read a file's inode flags and work out the size a row should show.
 * Each test gets a fresh tree, list and recording progress sink. Tests that need a mount skip when
 * mounting is refused.
 */
#include "engine/operations/file_operations.h"
#include "engine/operations/file_operations_fixtures.h"
#include "engine/texts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using dw::FileOperations;
using dw::ResultKind;
using dw::ResultList;
using dwtest::addRow;
using dwtest::RecordingProgress;
using dwtest::ScopedMount;
using dwtest::ScriptedPrompts;
using dwtest::TempTree;

// The inode flags, or -1 when the file system has none to tell.
int inodeFlags(const std::string& path)
{
    // O_NOFOLLOW makes a symlink fail to open instead of reporting its target's flags. A failed
    // open or a refused ioctl both leave the result at -1, so callers cannot tell them apart.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    // Close only a descriptor that was really opened.
    if (fd >= 0)
        ::close(fd);
    return flags;
}

// The size on disk a row should show: st_blocks counts 512-byte units whatever the block size, and
// the result is rounded up to whole fragments of f_frsize, never less than one. EXPECT_EQ records
// a failed stat but still returns a value.
std::uint64_t allocatedRounded(const std::string& path)
{
    struct stat st {};
    struct statvfs vfs {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(::statvfs(path.c_str(), &vfs), 0);
    const std::uint64_t block = vfs.f_frsize;
    const std::uint64_t bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
    // With 4096-byte fragments, 9 blocks give 4608 bytes, and (4608 + 4095) / 4096 * 4096 = 8192.
    // An empty file, with 0 blocks, still gets 4096.
    return bytes <= block ? block : (bytes + block - 1) / block * block;
}

class FileOperationsCompress : public ::testing::Test {
protected:
    TempTree tree;
    ScriptedPrompts prompts;
    FileOperations operations{prompts};
    ResultList list{ResultKind::BySize};
    RecordingProgress progress;
};

TEST_F(FileOperationsCompress, WhereTheFileSystemCannotCompressRowsArePassedOver)
{
    // The temporary folder's own file system (ext4, tmpfs, ...); also a tmpfs when one can be made.
    std::vector<std::string> files = {tree.write("a.txt", std::string(20000, 'a'))};
    tree.mkdir("tmpfs");
    auto mounted = ScopedMount::tmpfs(tree.path("tmpfs"), TempTree::userUid());
    // Without the mount only the temporary folder's file is tested.
    if (mounted)
        files.push_back(tree.write("tmpfs/b.txt", std::string(20000, 'b')));
    for (const auto& file : files)
        addRow(list, file);
    // The folder row is checked too, and it must be passed over as well for the count to stay 0.
    addRow(list, tree.mkdir("folder"));
    // A copy of the list, so that colours and sizes can be compared row by row afterwards.
    const ResultList before = list;
    // The flags are read first, so a flag set with no compression behind it still shows up below.
    const int flagsBefore = inodeFlags(files[0]);

    EXPECT_EQ(operations.compressChecked(list, progress), 0u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list.row(i).textColour, before.row(i).textColour);
        EXPECT_EQ(list.row(i).sizeOnDisk, before.row(i).sizeOnDisk);
    }
    EXPECT_EQ(list.totalSizeOnDisk(), before.totalSizeOnDisk());
    EXPECT_EQ(inodeFlags(files[0]), flagsBefore);  // ext4 would take the flag and never compress
    EXPECT_EQ(progress.title, dw::text::CompressCaption);
    EXPECT_EQ(progress.phase, dw::text::CompressFile);
    // Every row here is checked, so the position ends at the row count only if each row moves it
    // once, passed over or not.
    EXPECT_EQ(progress.position.load(), list.size());
    EXPECT_EQ(progress.hides, 1);
    EXPECT_TRUE(operations.sources().empty());
}

TEST_F(FileOperationsCompress, TheTallySaysWhyEachCheckedRowStayedAsItWas)
{
    tree.mkdir("tmpfs");
    auto mounted = ScopedMount::tmpfs(tree.path("tmpfs"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    addRow(list, tree.write("tmpfs/a.txt", std::string(20000, 'a')));
    addRow(list, tree.write("tmpfs/b.txt", std::string(20000, 'b')));
    // The row is added while the file exists and is unlinked below, so the row points at nothing.
    addRow(list, tree.write("tmpfs/gone.txt", "g"));
    addRow(list, tree.write("tmpfs/unchecked.txt", "u"), false);
    ASSERT_EQ(::unlink(tree.path("tmpfs/gone.txt").c_str()), 0);
    dw::CompressTally tally;
    // Three checked rows give 2 unsupported + 1 gone. The unchecked row is in no count.
    EXPECT_EQ(operations.compressChecked(list, progress, &tally), 0u);
    EXPECT_EQ(tally.compressed, 0u);
    EXPECT_EQ(tally.unsupported, 2u) << "a tmpfs cannot compress";
    EXPECT_EQ(tally.gone, 1u);
    EXPECT_EQ(tally.failed, 0u);

    // Only gone files checked: the collection finds nothing and says they went.
    list.setChecked(0, false);
    list.setChecked(1, false);
    // The tally is zeroed so that the counts below belong to this run alone.
    tally = {};
    EXPECT_EQ(operations.compressChecked(list, progress, &tally), 0u);
    EXPECT_EQ(tally.gone, 1u);
    EXPECT_EQ(tally.failed + tally.unsupported, 0u);
}

TEST_F(FileOperationsCompress, OnBtrfsRowsTurnBlueWithTheirNewSizeOnDisk)
{
    tree.mkdir("mnt");
    std::string why;
    // Makes the btrfs image and mounts it. On failure, why holds the reason used for the skip.
    auto mounted = ScopedMount::btrfs(tree.path("image.btrfs"), tree.path("mnt"), why);
    if (!mounted)
        GTEST_SKIP() << why;
    const std::string big = tree.write("mnt/big.txt", std::string(1 << 20, 'z'));
    const std::string tiny = tree.write("mnt/tiny.txt", "ten bytes!");
    const std::string empty = tree.write("mnt/empty.txt", "");
    const std::string later = tree.write("mnt/later.txt", std::string(50000, 'l'));
    for (const auto& file : {big, tiny, empty})
        addRow(list, file);
    addRow(list, tree.mkdir("mnt/folder"));
    addRow(list, later, false);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(tiny.c_str(), &vfs), 0);

    // Three files are checked: the big one, the tiny one and the empty one. The checked folder
    // adds nothing and the unchecked later.txt is left alone.
    EXPECT_EQ(operations.compressChecked(list, progress), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.row(i).textColour, dw::kCompressedRowColour);
        EXPECT_EQ(list.row(i).sizeOnDisk, allocatedRounded(list.row(i).path));
        EXPECT_NE(inodeFlags(list.row(i).path) & FS_COMPR_FL, 0);
    }
    EXPECT_EQ(list.row(1).sizeOnDisk, vfs.f_frsize);  // ten bytes keep one block
    EXPECT_EQ(list.row(2).sizeOnDisk, vfs.f_frsize);  // an empty compressed file counts one block
    EXPECT_NE(list.row(3).textColour, dw::kCompressedRowColour);
    EXPECT_EQ(inodeFlags(later) & FS_COMPR_FL, 0);
    // Sums worked out from the rows themselves, to show the list's running totals kept up with the
    // new sizes.
    std::uint64_t sum = 0;
    std::uint64_t checkedSum = 0;
    for (const auto& row : list.rows()) {
        sum += row.sizeOnDisk;
        checkedSum += row.checked ? row.sizeOnDisk : 0;
    }
    EXPECT_EQ(list.totalSizeOnDisk(), sum);
    EXPECT_EQ(list.checkedSizeOnDisk(), checkedSum);
    // Compression must leave the contents byte for byte the same.
    EXPECT_EQ(dwtest::readFile(big), std::string(1 << 20, 'z'));

    // Already compressed: nothing changes. A cancel stops after the current row.
    list.setTextColour(0, 0);
    // later.txt is checked now, so a cancel that came too late would set its flag. The test below
    // checks that it did not.
    list.setChecked(4, true);
    progress.cancelAfter = 1;
    EXPECT_EQ(operations.compressChecked(list, progress), 0u);
    EXPECT_EQ(list.row(0).textColour, 0u);
    EXPECT_EQ(inodeFlags(later) & FS_COMPR_FL, 0);
    progress.cancelAfter.reset();
    // With no cancel only later.txt counts. The three files that already carry the flag add
    // nothing, even though row 0's colour was cleared.
    EXPECT_EQ(operations.compressChecked(list, progress), 1u);
    EXPECT_EQ(list.row(4).textColour, dw::kCompressedRowColour);
}

}  // namespace
