/*
 * Exercises ResultsModel through the Qt roles a view reads: display text, colours, icons, tooltips
 * and check state. Each test builds rows in a scratch ResultList that has the model's kind and
 * appearance, then moves them in with one appendRows call. Check changes go through setData or
 * changeMarks and are read back from the list's checked totals, while totalsChanged emissions are
 * counted. The files live in a TempTree so rows carry real stat results. Some files are deleted or
 * retimed after their rows exist, to show which values the model reads live from disk and which it
 * keeps from the row.
 */
#include "platform/file_status.h"
#include "support/temp_tree.h"
#include "ui/results/results_model.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dw::ui::ResultsModel;

// Stats each path and adds it as a row, with size 0 for folders so only files carry a size. A
// failed stat makes ASSERT_TRUE return from the helper before appendRows, so the model is left
// unchanged.
void addFiles(ResultsModel& model, const std::vector<std::string>& paths, dw::Colour back = 0)
{
    dw::ResultList scratch(model.list().kind(), model.list().appearance());
    for (const std::string& path : paths) {
        auto status = dw::platform::statPath(path);
        ASSERT_TRUE(status) << path;
        scratch.addRow(path, status->attributes, status->isFolder() ? 0 : status->size, back, 0);
    }
    model.appendRows(scratch.takeAllRows());
}

// Display text of one cell; a role with no value gives an empty string, which the folder and
// missing-file checks rely on.
QString cell(const ResultsModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

class ResultsModelTest : public ::testing::Test {
protected:
    // Three distinct colour words so each role's colour can be told apart in the assertions; they
    // are written as 0x00BBGGRR, as the comment in the first test explains.
    static dw::ListAppearance colours()
    {
        dw::ListAppearance colours;
        colours.bkColor = 0x00FAF0E6;
        colours.defaultColor = 0x00102030;
        colours.archiveColor = 0x00405060;  // every regular file has the archive bit
        return colours;
    }
    dwtest::TempTree tree;
    // Every test here uses a BySize model with these colours; tree is declared first, so it is
    // destroyed after the model.
    ResultsModel model {dw::ResultKind::BySize, colours()};
};

TEST_F(ResultsModelTest, ShowsRowsInTheirColoursAndKeepsTheCheckedTotals)
{
    // 1536 bytes gives a size cell of "1.5 KB" (1536 / 1024 = 1.5); the folder becomes row 1.
    addFiles(model, {tree.writeSized("отчёт.txt", 1536, 1), tree.mkdir("Папка")});
    // The third row gets its own back colour, which must win over the list's bkColor.
    addFiles(model, {tree.write("копия.bin", "x")}, 0x008E8E8E);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString("Размер на диске"));
    EXPECT_EQ(cell(model, 0, 0), QString("отчёт.txt"));
    EXPECT_EQ(cell(model, 0, 1), QString::fromStdString(tree.path("отчёт.txt")));
    EXPECT_EQ(cell(model, 0, 2), QString("1.5 KB"));
    // Row 1 is the folder, so its size-on-disk cell is empty.
    EXPECT_TRUE(cell(model, 1, 3).isEmpty()) << "a folder shows no sizes";
    // 0x00BBGGRR read as red, green, blue.
    auto colour = [this](int row, int role) {
        return model.data(model.index(row, 2), role).value<QColor>();
    };
    // bkColor 0x00FAF0E6 splits as BB=FA, GG=F0, RR=E6, giving QColor(0xE6, 0xF0, 0xFA).
    EXPECT_EQ(colour(0, Qt::BackgroundRole), QColor(0xE6, 0xF0, 0xFA));
    // A regular file has the archive bit, so it takes archiveColor 0x00405060, read as (0x60,
    // 0x50, 0x40).
    EXPECT_EQ(colour(0, Qt::ForegroundRole), QColor(0x60, 0x50, 0x40));
    // The folder lacks the archive bit and falls back to defaultColor.
    EXPECT_EQ(colour(1, Qt::ForegroundRole), QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(colour(2, Qt::BackgroundRole), QColor(0x8E, 0x8E, 0x8E));

    // Counts totalsChanged emissions from here on.
    int signals = 0;
    QObject::connect(&model, &ResultsModel::totalsChanged, [&signals] { ++signals; });
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // Checking row 2 a second time is not a change; the final count of 3 shows it emits nothing.
    model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole);
    // Column 1 has no check box, so setData there is refused and returns false.
    EXPECT_FALSE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
    EXPECT_EQ(model.list().checkedCount(), 2u);
    model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(model.list().checkedCount(), 1u);
    EXPECT_EQ(model.list().checkedSizeOnDisk(), model.list().row(2).sizeOnDisk);
    // Three real changes: row 0 checked, row 2 checked, row 0 unchecked.
    EXPECT_EQ(signals, 3);
}

TEST_F(ResultsModelTest, IconsComeByTypeWithoutTheDiskAndHiddenOnesAreGhosted)
{
    // Two names share an extension in different case; the third is a dot file, which the model
    // treats as hidden.
    addFiles(model, {tree.write("one.txt", "1"), tree.write("two.TXT", "2"),
                     tree.write(".hidden.txt", "3")});
    // Gone from the disk: the rows still paint, the icons never ask the disk.
    for (const char* name : {"one.txt", "two.TXT", ".hidden.txt"})
        ASSERT_EQ(::unlink(tree.path(name).c_str()), 0);
    auto icon = [this](int row) {
        return model.data(model.index(row, 0), Qt::DecorationRole).value<QIcon>();
    };
    // Sums the alpha of every pixel in a 16x16 rendering, as a measure of how opaque the icon is
    // drawn.
    auto alpha = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        long sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    ASSERT_FALSE(icon(0).isNull());
    // .txt and .TXT give the same cache key, so the icon lookup ignores case and shares one icon.
    EXPECT_EQ(icon(0).cacheKey(), icon(1).cacheKey()) << "one icon per extension";
    // The hidden row's icon must stay below 70% of the plain icon's opacity; an alpha sum of 10000
    // allows at most 6999.
    EXPECT_LT(alpha(icon(2)), alpha(icon(0)) * 7 / 10);
}

TEST_F(ResultsModelTest, SortingKeepsTheSelectionOnItsRows)
{
    // Added in the order b, c, a, so a name sort moves every row.
    addFiles(model,
             {tree.write("b.txt", "bb"), tree.write("c.txt", "ccc"), tree.write("a.txt", "a")});
    QItemSelectionModel selection(&model);
    // Row 1 (c.txt) is selected; the current index is then put on row 0 (b.txt) without selecting
    // it.
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(0, 2), QItemSelectionModel::NoUpdate);
    // Ascending by name gives a, b, c, so the selection must follow c.txt to row 2 and the current
    // index must follow b.txt to row 1.
    model.sortRows(dw::ColName, true);
    EXPECT_EQ(cell(model, 0, 0), QString("a.txt"));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(cell(model, selection.selectedRows()[0].row(), 0), QString("c.txt"));
    EXPECT_EQ(cell(model, selection.currentIndex().row(), 0), QString("b.txt"));
}

TEST_F(ResultsModelTest, AMissingFileShowsGreyWithoutSizeOnDiskOrDateAndOutOfTheTotals)
{
    addFiles(model, {tree.writeSized("есть.txt", 1536, 1)});
    dw::ResultList scratch(model.list().kind(), model.list().appearance());
    // The path was never written; addRow still accepts it with the Archive attribute and size 5,
    // so it does not check existence.
    ASSERT_TRUE(scratch.addRow(tree.path("нет.txt"), dw::attr::Archive, 5, 0, 0));
    model.appendRows(scratch.takeAllRows());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(model, 1, 0), QString("нет.txt"));
    // The size kept from the row still shows, as the plain byte count.
    EXPECT_EQ(cell(model, 1, 2), QString("5"));
    EXPECT_TRUE(cell(model, 1, 3).isEmpty()) << "no size on disk";
    EXPECT_TRUE(cell(model, 1, 4).isEmpty()) << "no date";
    EXPECT_FALSE(cell(model, 0, 4).isEmpty());
    // Every column of the missing row is drawn in missingTextColour, not only the name.
    for (int column = 0; column < dw::kColumnCount; ++column)
        EXPECT_EQ(model.data(model.index(1, column), Qt::ForegroundRole).value<QColor>(),
                  dw::ui::missingTextColour());
    EXPECT_NE(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(),
              dw::ui::missingTextColour());

    const std::uint64_t present = model.list().row(0).sizeOnDisk;
    // Two rows, but the totals count only the file that exists.
    EXPECT_EQ(model.list().totalCount(), 1u);
    EXPECT_EQ(model.list().totalSizeOnDisk(), present);
    // changeMarks applies several marks in one call; checking the missing row adds nothing to the
    // checked count or size.
    model.changeMarks([](dw::ResultList& list) {
        list.setChecked(0, true);
        list.setChecked(1, true);
    });
    EXPECT_EQ(model.list().checkedCount(), 1u);
    EXPECT_EQ(model.list().checkedSizeOnDisk(), present);
}

}  // namespace

namespace {

TEST_F(ResultsModelTest, TheTooltipShowsTheModificationTimeTheKeepRulesCompare)
{
    const std::string path = tree.write("старый.txt", "x");
    addFiles(model, {path});
    // 2021-06-01 10:20:30.456 UTC, shown in local time to the millisecond.
    const std::int64_t seconds = 1622542830;
    // The first timespec is the access time and the second the modification time, set with a 456
    // ms fraction; AT_SYMLINK_NOFOLLOW changes the file itself, as it is not a link.
    struct timespec times[2] = {{seconds, 0}, {seconds, 456'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    // The expected text comes from the same instant through QDateTime in local time, so the test
    // holds in any time zone.
    const QString expected =
        "Изменён: " + QDateTime::fromMSecsSinceEpoch(seconds * 1000 + 456).toString("dd.MM.yyyy HH:mm:ss.zzz");
    // Read now, as the rules read it: the change after the row was made shows.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), expected);
    // Column 4 gives the same tooltip as column 0; the time was set after addFiles, so the model
    // reads it from disk when data() is called.
    EXPECT_EQ(model.data(model.index(0, 4), Qt::ToolTipRole).toString(), expected);
}

}  // namespace
