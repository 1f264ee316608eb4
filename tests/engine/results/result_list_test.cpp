/*
 * Checks how ResultList turns a path, or a FileEntry from a walk, into a row and keeps running
 * totals. Each row is added with attributes, a size, a background, a text colour and an optional
 * group. The list itself supplies size on disk, access date, type and whether the file is missing.
 * Totals and checked totals are expected to follow every add, check, removal and hand-over between
 * lists, and missing rows are never counted. Text colours come from the ListAppearance by
 * attribute precedence and are recomputed when applyAppearance supplies new ones.
 */
#include "engine/results/result_list.h"
#include "engine/results/type_description.h"
#include "platform/file_status.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

using dw::ResultList;
namespace attr = dw::attr;

// Gives each of the eight appearance slots its own value, so an expected colour in a test names
// exactly one slot and a wrong pick cannot match by accident.
dw::ListAppearance distinctColours()
{
    dw::ListAppearance colours;
    colours.bkColor = 0x000001;
    colours.sysColor = 0x000002;
    colours.readOnlyColor = 0x000003;
    colours.hiddenColor = 0x000004;
    colours.duplicatesColor = 0x000005;
    colours.defaultColor = 0x000006;
    colours.compressedColor = 0x000007;
    colours.archiveColor = 0x000008;
    return colours;
}

// Reads the fragment size of the file system holding path; the tests expect size on disk to be
// rounded up to this unit. EXPECT is used rather than ASSERT because a fatal assertion cannot
// return from a function that has a value.
std::uint64_t blockSizeOf(const std::string& path)
{
    struct statvfs vfs {};
    EXPECT_EQ(::statvfs(path.c_str(), &vfs), 0);
    return vfs.f_frsize;
}

// 2021-03-04 12:00 UTC: the same calendar day in every usual time zone.
constexpr std::int64_t kMarch4th2021Noon = 1614859200LL * 1'000'000'000;

// Each test gets a fresh temporary tree and a by-size list built with the distinct colours. SetUp
// switches the locale first, so the day.month.year dates and the type names the tests compare come
// out in that locale's form.
class ResultListTest : public ::testing::Test {
protected:
    void SetUp() override { dw::useRussianLocale(); }
    dwtest::TempTree tree;
    ResultList list{dw::ResultKind::BySize, distinctColours()};
};

TEST_F(ResultListTest, SizeOnDiskIsRoundedToWholeBlocks)
{
    const std::uint64_t block = blockSizeOf(tree.root());
    // With a one-byte block the rounding would be invisible, because every size would then already
    // be a whole number of blocks.
    ASSERT_GT(block, 1u);
    ASSERT_TRUE(list.addRow(tree.write("one.bin", "x"), attr::Archive, 1, 0, 0));
    ASSERT_TRUE(list.addRow(tree.write("empty.bin", ""), attr::Archive, 0, 0, 0));
    const std::uint64_t moreThanOne = block + 1;
    ASSERT_TRUE(list.addRow(tree.writeSized("big.bin", moreThanOne, 1), attr::Archive, moreThanOne, 0, 0));
    ASSERT_TRUE(list.addRow(tree.mkdir("folder"), attr::Folder, 0, 0, 0));

    // Rounding up, traced: 1 byte takes one block, 0 bytes take none and block+1 bytes take two
    // blocks, so the total at the end is 1 + 0 + 2 = 3 blocks.
    EXPECT_EQ(list.row(0).sizeOnDisk, block);
    EXPECT_EQ(list.columnText(0, dw::ColSize), "1");
    EXPECT_EQ(list.columnText(0, dw::ColSizeOnDisk), dw::FormatSize(block));
    EXPECT_EQ(list.row(1).sizeOnDisk, 0u);
    EXPECT_EQ(list.columnText(1, dw::ColSize), "0");
    EXPECT_EQ(list.columnText(1, dw::ColSizeOnDisk), "0");
    EXPECT_EQ(list.row(2).sizeOnDisk, 2 * block);
    // The folder row leaves both size columns blank, yet it still counts among the four rows and
    // adds nothing to the size total.
    EXPECT_EQ(list.columnText(3, dw::ColSize), "");
    EXPECT_EQ(list.columnText(3, dw::ColSizeOnDisk), "");
    EXPECT_EQ(list.totalCount(), 4u);
    EXPECT_EQ(list.totalSizeOnDisk(), 3 * block);
}

// Each of these is refused by addRow: a folder with the System attribute, the bare root, the
// tree's own root and an empty path.
TEST_F(ResultListTest, RowsWithoutANameAndSystemFoldersAreNotAdded)
{
    EXPECT_FALSE(list.addRow(tree.mkdir("sys"), attr::Folder | attr::System, 0, 0, 0));
    EXPECT_FALSE(list.addRow("/", attr::Folder, 0, 0, 0));
    EXPECT_FALSE(list.addRow(tree.root(), attr::Folder, 0, 0, 0));
    EXPECT_FALSE(list.addRow("", attr::Archive, 0, 0, 0));
    // A refused row leaves no trace in the rows or in the totals.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.totalSizeOnDisk(), 0u);
    // A system file is a row like any other.
    EXPECT_TRUE(list.addRow(tree.write("sysfile", "x"), attr::System | attr::Archive, 1, 0, 0));
}

// The cases show the precedence: System beats ReadOnly, ReadOnly beats Hidden, and Hidden beats
// Archive. Only a row with no attribute keeps a non-zero text colour passed in, and it falls back
// to the default colour when that colour is zero.
TEST_F(ResultListTest, TextColourFollowsTheFirstMatchingAttribute)
{
    const std::string file = tree.write("f.txt", "x");
    const dw::ListAppearance c = distinctColours();
    struct Case {
        std::uint8_t attributes;
        dw::Colour text;
        dw::Colour expected;
    } cases[] = {
        {attr::ReadOnly | attr::Hidden | attr::Archive, 0, c.readOnlyColor},
        {attr::System | attr::ReadOnly | attr::Hidden | attr::Archive, 0, c.sysColor},
        {attr::Hidden | attr::Archive, 0x123456, c.hiddenColor},
        {attr::Archive, 0, c.archiveColor},
        {0, 0, c.defaultColor},
        {0, 0x123456, 0x123456},
    };
    // Each case is added with background 0, which the list replaces with the appearance's
    // background, as checked below.
    for (const Case& each : cases)
        ASSERT_TRUE(list.addRow(file, each.attributes, 1, 0, each.text));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list.row(i).textColour, cases[i].expected) << i;
        EXPECT_EQ(list.row(i).backColour, c.bkColor) << i;
    }
    // This overload passes a background and a group explicitly. The duplicates background is kept
    // as given, and the group number is stored on the row.
    ASSERT_TRUE(list.addRow(file, 0, 1, c.duplicatesColor, c.defaultColor, 3));
    EXPECT_EQ(list.row(6).backColour, c.duplicatesColor);
    EXPECT_EQ(list.row(6).group, 3u);
    // Row 1 carries System, ReadOnly and Hidden, so hidden() is expected to be true even though
    // its colour came from System.
    EXPECT_TRUE(list.row(1).hidden());
}

TEST_F(ResultListTest, NewColoursReachTheRowsPresentAndTheGroupsKeepTheirStripes)
{
    const std::string file = tree.write("f.txt", "x");
    const dw::ListAppearance c = distinctColours();
    ResultList groups(dw::ResultKind::Duplicates, c);
    // Groups 4, 4, 9, 9, 2 as a session load numbers them, with the stripes
    // of some other day; then an ungrouped row.
    const std::uint32_t group[] = {4, 4, 9, 9, 2, 0};
    // The attributes differ within each group, so the test checks that text colours are recomputed
    // from attributes independently of the stripe.
    const std::uint8_t attributes[] = {attr::Archive, attr::ReadOnly | attr::Archive, 0, attr::System, attr::Hidden, 0};
    for (std::size_t i = 0; i < std::size(group); ++i)
        ASSERT_TRUE(groups.addRow(file, attributes[i], 1, 0xABCDEF, 0, group[i]));
    dw::ListAppearance next = c;
    // Shifting every slot by 0x100 moves the values 1..8 to 0x101..0x108, so no new colour equals
    // any old one and a stale colour cannot pass.
    for (dw::Colour* colour : {&next.bkColor, &next.sysColor, &next.readOnlyColor, &next.hiddenColor,
                               &next.duplicatesColor, &next.defaultColor, &next.compressedColor, &next.archiveColor})
        *colour += 0x100;
    groups.applyAppearance(next);
    // Stripes alternate per run of equal group numbers in row order, not by the number itself. Run
    // 4 takes the duplicates colour, run 9 the background and run 2 the duplicates colour again,
    // while the ungrouped row gets the plain background. The 0xABCDEF given at add time is
    // discarded.
    const dw::Colour back[] = {next.duplicatesColor, next.duplicatesColor, next.bkColor, next.bkColor,
                               next.duplicatesColor, next.bkColor};
    const dw::Colour text[] = {next.archiveColor, next.readOnlyColor, next.defaultColor, next.sysColor,
                               next.hiddenColor, next.defaultColor};
    for (std::size_t i = 0; i < std::size(group); ++i) {
        EXPECT_EQ(groups.row(i).backColour, back[i]) << i;
        EXPECT_EQ(groups.row(i).textColour, text[i]) << i;
    }
    EXPECT_EQ(groups.appearance().bkColor, next.bkColor);

    // A compressed file's colour carries over as what it means; a colour of
    // no appearance's stays.
    ASSERT_TRUE(list.addRow(file, 0, 1, 0, c.compressedColor));
    // kChangedRowColour matches none of the appearance's slots, so applyAppearance is expected to
    // leave it as it is.
    ASSERT_TRUE(list.addRow(file, 0, 1, 0, dw::kChangedRowColour));
    list.applyAppearance(next);
    // This row's text colour equalled the old compressed slot, so it is mapped to the new
    // compressed slot instead of being recomputed from its empty attributes.
    EXPECT_EQ(list.row(0).textColour, next.compressedColor);
    EXPECT_EQ(list.row(0).backColour, next.bkColor);
    EXPECT_EQ(list.row(1).textColour, dw::kChangedRowColour);
}

TEST_F(ResultListTest, DateAndTypeAreReadWhenTheRowIsAdded)
{
    const std::string file = tree.write("notes.txt", "hello");
    // times[0] sets the access time to the constant; UTIME_OMIT in times[1] leaves the
    // modification time as the write made it.
    struct timespec times[2] = {{kMarch4th2021Noon / 1'000'000'000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // addRow reads the file at this point, so the access date and type checked below are those at
    // add time.
    ASSERT_TRUE(list.addRow(file, attr::Archive, 5, 0, 0));
    EXPECT_EQ(list.columnText(0, dw::ColName), "notes.txt");
    EXPECT_EQ(list.columnText(0, dw::ColPath), file);
    EXPECT_EQ(list.columnText(0, dw::ColAccessed), "04.03.2021");
    // The type follows the .txt extension, in the locale chosen in SetUp.
    EXPECT_EQ(list.columnText(0, dw::ColType), "Текстовый документ");

    // A non-ASCII folder name must reach the name column unchanged, and a folder gets the folder
    // type name.
    ASSERT_TRUE(list.addRow(tree.mkdir("Папка с файлами"), attr::Folder, 0, 0, 0));
    EXPECT_EQ(list.columnText(1, dw::ColName), "Папка с файлами");
    EXPECT_EQ(list.columnText(1, dw::ColType), "Папка");
}

TEST_F(ResultListTest, AVanishedFileGetsAMissingRowThatNoTotalCounts)
{
    const std::uint64_t block = blockSizeOf(tree.root());
    ASSERT_TRUE(list.addRow(tree.write("here.txt", "x"), attr::Archive, 1, 0, 0));
    // gone.txt is only a path in the tree and was never written, so the row is marked missing
    // instead of being refused.
    ASSERT_TRUE(list.addRow(tree.path("gone.txt"), attr::Archive, 5, 0, 0));
    const dw::ResultRow& gone = list.row(1);
    EXPECT_TRUE(gone.missing);
    EXPECT_FALSE(list.row(0).missing);
    EXPECT_EQ(gone.sizeOnDisk, 0u);
    EXPECT_EQ(list.columnText(1, dw::ColSize), "5") << "the size the list was given";
    EXPECT_EQ(list.columnText(1, dw::ColSizeOnDisk), "");
    EXPECT_EQ(list.columnText(1, dw::ColAccessed), "");
    // The type is still filled in from the name even though the file is absent.
    EXPECT_EQ(list.columnText(1, dw::ColType), "Текстовый документ");
    // Totals skip the missing row: one row and one block, both from here.txt alone.
    EXPECT_EQ(list.totalCount(), 1u);
    EXPECT_EQ(list.totalSizeOnDisk(), block);

    // Checking the missing row sets its flag, but the checked totals still count only row 0.
    list.setChecked(0, true);
    list.setChecked(1, true);
    EXPECT_TRUE(list.row(1).checked);
    EXPECT_EQ(list.checkedCount(), 1u);
    EXPECT_EQ(list.checkedSizeOnDisk(), block);
    list.setSizeOnDisk(1, 4096);  // an operation writing back keeps it out too
    EXPECT_EQ(list.totalSizeOnDisk(), block);

    // Taking the rows over to another list and removing them keep the counts.
    ResultList other(dw::ResultKind::BySize);
    // The counts follow the rows into other: one counted row and one checked row, with the missing
    // row still excluded.
    other.appendRows(list.takeAllRows());
    EXPECT_EQ(other.totalCount(), 1u);
    EXPECT_EQ(other.checkedCount(), 1u);
    // Removing every present row leaves only the missing one, so every total drops to zero while
    // size() is still 1.
    other.removeRows([](const dw::ResultRow& row) { return !row.missing; });
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(other.totalCount(), 0u);
    EXPECT_EQ(other.checkedCount(), 0u);
    EXPECT_EQ(other.totalSizeOnDisk(), 0u);
    // Removing the missing row takes nothing off a total that never counted it, so the count stays
    // at 0.
    other.removeRow(0);
    EXPECT_EQ(other.totalCount(), 0u);
}

TEST_F(ResultListTest, ARowMadeForTheQueueIsTheRowAddRowAppends)
{
    const std::string file = tree.write("Отчёт.TXT", "abc");
    auto status = dw::platform::statPath(file);
    ASSERT_TRUE(status);
    dw::FileEntry entry;
    entry.setPath(file);
    entry.size = 3;
    entry.device = status->device;
    entry.inode = status->inode;
    entry.attributes = attr::Archive;
    // makeRow returns the row without touching the list; the final 7 is its group.
    std::optional<dw::ResultRow> made = list.makeRow(entry, 0, 0, 7);
    ASSERT_TRUE(made);
    EXPECT_EQ(list.size(), 0u) << "making a row adds nothing";
    EXPECT_EQ(made->path, file);
    EXPECT_EQ(made->path.capacity(), file.size()) << "no spare room kept per row";
    EXPECT_EQ(made->inode, status->inode);
    EXPECT_EQ(made->device, status->device);
    // Adding the same entry must give a row whose size on disk, colour and group equal those of
    // the row made above.
    ASSERT_TRUE(list.addRow(entry, 0, 0, 7));
    EXPECT_EQ(list.row(0).sizeOnDisk, made->sizeOnDisk);
    EXPECT_EQ(list.row(0).textColour, made->textColour);
    EXPECT_EQ(list.row(0).group, 7u);
    entry.attributes = attr::Folder | attr::System;
    // makeRow refuses a system folder just as addRow does, returning an empty optional.
    EXPECT_FALSE(list.makeRow(entry, 0, 0));
}

TEST_F(ResultListTest, AnEntryIsTakenAsTheWalkSawIt)
{
    const std::string file = tree.write("seen.bin", "abc");
    auto status = dw::platform::statPath(file);
    ASSERT_TRUE(status);
    dw::FileEntry entry;
    entry.setPath(file);
    entry.size = 3;
    entry.device = status->device;
    entry.lastAccessNs = kMarch4th2021Noon;  // not the file's own time
    entry.attributes = attr::Archive | attr::ReadOnly;
    // The row's access time comes from the entry rather than from a fresh look at the file on
    // disk.
    ASSERT_TRUE(list.addRow(entry, 0, 0, 2));
    EXPECT_EQ(dw::rowDateText(list.row(0)), "04.03.2021");
    EXPECT_EQ(list.row(0).lastAccessNs, kMarch4th2021Noon);
    // Size on disk still follows the whole-block rule: 3 bytes take one block.
    EXPECT_EQ(list.row(0).sizeOnDisk, blockSizeOf(tree.root()));
    // ReadOnly outranks Archive, so the read-only colour wins.
    EXPECT_EQ(list.row(0).textColour, distinctColours().readOnlyColor);
    EXPECT_EQ(list.row(0).group, 2u);

    entry.attributes = attr::Folder | attr::System;
    EXPECT_FALSE(list.addRow(entry, 0, 0));
}

TEST_F(ResultListTest, CheckedTotalsFollowChecksAndRemovals)
{
    const std::uint64_t block = blockSizeOf(tree.root());
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(list.addRow(tree.write(name, "x"), attr::Archive, 1, 0, 0));

    // Checking an already checked row must not count it twice, so two calls on row 0 and one on
    // row 2 give two checked rows.
    list.setChecked(0, true);
    list.setChecked(0, true);
    list.setChecked(2, true);
    EXPECT_EQ(list.checkedCount(), 2u);
    EXPECT_EQ(list.checkedSizeOnDisk(), 2 * block);
    list.setChecked(2, false);
    // Unchecking a row that was never checked changes nothing.
    list.setChecked(1, false);
    EXPECT_EQ(list.checkedCount(), 1u);
    EXPECT_EQ(list.checkedSizeOnDisk(), block);

    // Removing a checked row takes it off both the checked and the full totals, and the later rows
    // move down, so b becomes row 0.
    list.removeRow(0);
    EXPECT_EQ(list.totalCount(), 2u);
    EXPECT_EQ(list.totalSizeOnDisk(), 2 * block);
    EXPECT_EQ(list.checkedCount(), 0u);
    EXPECT_EQ(list.checkedSizeOnDisk(), 0u);
    EXPECT_EQ(list.columnText(0, dw::ColName), "b");

    list.setChecked(1, true);
    // deleteAllRows resets every total, the checked ones included.
    list.deleteAllRows();
    EXPECT_EQ(list.totalCount(), 0u);
    EXPECT_EQ(list.totalSizeOnDisk(), 0u);
    EXPECT_EQ(list.checkedCount(), 0u);
    EXPECT_EQ(list.checkedSizeOnDisk(), 0u);
}

}  // namespace
