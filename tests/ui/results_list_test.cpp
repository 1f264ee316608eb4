/*
 * Checks ResultsListCtrl together with its SortHeader, ResultsModel and ResultsDelegate: header
 * clicks sort and draw an arrow, columns fill the viewport width, the context menu depends on the
 * row kind, keys and double clicks act on rows, and colours come from the appearance or the theme.
 * The fixture writes three files and two folders, stats each into a scratch ResultList, moves the
 * rows into the model and shows the list at 700×300. The helpers read names in model order, click
 * section centres and measure the sort arrow from the header's pixels.
 */
#include "platform/file_status.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/results/results_delegate.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/sort_header.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <memory>

namespace {

using dw::ui::ResultsListCtrl;
using dw::ui::SortHeader;
namespace id = dw::ui::id;
using Names = std::vector<std::string>;

// Reads the rows in model order and keeps only file names, so each sort's result compares as a
// plain list of strings.
Names names(const ResultsListCtrl& list)
{
    Names result;
    for (const dw::ResultRow& row : list.resultsModel()->list().rows())
        result.emplace_back(dw::fileNameOf(row.path));
    return result;
}

// Clicks the middle of the section in viewport coordinates; sectionViewportPosition already
// accounts for horizontal scrolling.
void clickHeader(ResultsListCtrl& list, int column)
{
    SortHeader* header = list.sortHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
               header->height() / 2));
}

// Widths of the topmost and bottommost inked rows right of the column's title.
std::pair<int, int> arrowEnds(ResultsListCtrl& list, int column)
{
    SortHeader* header = list.sortHeader();
    // Scaling the grab to the header's logical size makes pixel coordinates match widget
    // coordinates on high-DPI screens.
    const QImage image = header->grab().toImage().scaled(header->size());
    const int space = header->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    // The box is five spaces wide and ends one space before the section's right edge, inset 3
    // pixels top and bottom, which is where the arrow is drawn.
    const QRect box(right - 6 * space, 3, 5 * space, header->height() - 6);
    // The box's left edge at mid-height is taken as background.
    const int background = image.pixelColor(box.left(), box.center().y()).lightness();
    std::vector<int> widths;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int ink = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            ink += std::abs(image.pixelColor(x, y).lightness() - background) > 40;
        if (ink > 0)
            widths.push_back(ink);
    }
    // An upward triangle has a narrow top row and a wide bottom row, so top < bottom means
    // ascending. (0, 0) means nothing was drawn.
    return widths.empty() ? std::make_pair(0, 0) : std::make_pair(widths.front(), widths.back());
}

int available(const SortHeader& header)
{
    // The width the columns must fill exactly: the viewport less the room SortHeader keeps for a
    // scroll bar.
    return header.viewport()->width() - SortHeader::kScrollBarRoom;
}

int sectionSum(const SortHeader& header)
{
    int sum = 0;
    for (int i = 0; i < header.count(); ++i)
        sum += header.sectionSize(i);
    return sum;
}

class ResultsListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Folders get a size of 0 below, so they come first in an ascending sort by size.
        dw::ResultList scratch(dw::ResultKind::ByMask);
        for (const std::string& path : {tree.writeSized("бета.txt", 300, 1), tree.mkdir("Папка"),
                                        tree.writeSized("альфа.txt", 100, 2), tree.mkdir("Архив"),
                                        tree.writeSized("гамма.dat", 200, 3)}) {
            auto status = dw::platform::statPath(path);
            scratch.addRow(path, status->attributes, status->isFolder() ? 0 : status->size, 0, 0);
        }
        // takeAllRows moves the rows out of the scratch list into the model in one batch.
        list.resultsModel()->appendRows(scratch.takeAllRows());
        list.resize(700, 300);
        list.show();
        // Waits until the window is exposed, so section geometry and grabs reflect a real layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    dwtest::TempTree tree;
    ResultsListCtrl list {dw::ResultKind::ByMask};
};

TEST_F(ResultsListTest, HeaderClicksSortAndDrawTheArrow)
{
    // The first click on a column sorts it ascending.
    clickHeader(list, dw::ColName);
    EXPECT_EQ(names(list), (Names {"Архив", "Папка", "альфа.txt", "бета.txt", "гамма.dat"}));
    EXPECT_EQ(list.sortHeader()->sortColumn(), dw::ColName);
    auto [top, bottom] = arrowEnds(list, dw::ColName);
    EXPECT_LT(top, bottom) << "apex up when ascending";

    clickHeader(list, dw::ColName);
    EXPECT_EQ(names(list), (Names {"гамма.dat", "бета.txt", "альфа.txt", "Папка", "Архив"}));
    std::tie(top, bottom) = arrowEnds(list, dw::ColName);
    EXPECT_GT(top, bottom) << "apex down when descending";
    // Only the sorted column draws an arrow.
    EXPECT_EQ(arrowEnds(list, dw::ColPath), std::make_pair(0, 0));

    clickHeader(list, dw::ColSize);  // a new column starts ascending
    EXPECT_TRUE(list.sortAscending());
    // Both folders have size 0 and keep their order from the previous descending name sort (Папка
    // before Архив), so the size sort is stable.
    EXPECT_EQ(names(list), (Names {"Папка", "Архив", "альфа.txt", "гамма.dat", "бета.txt"}));
}

TEST_F(ResultsListTest, DuplicatesListIgnoresHeaderClicks)
{
    // With sorting off, a header click neither reorders rows nor sets a sort column.
    list.setSortEnabled(false);
    const Names before = names(list);
    clickHeader(list, dw::ColName);
    EXPECT_EQ(names(list), before);
    EXPECT_EQ(list.sortHeader()->sortColumn(), -1);
}

TEST_F(ResultsListTest, ColumnsFitTheWidthAndKeepWhatTheUserSized)
{
    SortHeader* header = list.sortHeader();
    // Sections fill the available width exactly, with no gap and no overflow.
    EXPECT_EQ(sectionSum(*header), available(*header));
    // The path gets as much as the widest texts beside it, give or take
    // what a whole title needs.
    const int space = header->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    for (int column = 0; column < dw::kColumnCount; ++column)
        EXPECT_GE(header->sectionSize(dw::ColPath) + 2 * space, header->sectionSize(column)) << column;
    list.resize(900, 300);
    EXPECT_EQ(sectionSum(*header), available(*header));

    const int y = header->height() / 2;
    // The last pixel of section 1 is its divider; pressing there starts a resize instead of a
    // sort.
    const int divider = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int dragged = header->sectionSize(1) + 80;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QTest::mouseMove(header->viewport(), QPoint(divider + 40, y));
    // Two moves of 40 pixels widen section 1 by exactly 80, and the other columns give up that
    // room to keep the sum equal to the available width.
    QTest::mouseMove(header->viewport(), QPoint(divider + 80, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + 80, y));
    EXPECT_EQ(header->sectionSize(1), dragged);
    EXPECT_EQ(sectionSum(*header), available(*header));

    // A divider double click sizes the column to its contents and keeps it.
    const int first = header->sectionSize(0) - 1;
    // Double-clicking section 0's divider fits it to the larger of its content hint and header
    // hint, without sorting.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(first, y));
    EXPECT_EQ(header->sectionSize(0),
              std::max(static_cast<QAbstractItemView&>(list).sizeHintForColumn(0),
                       header->sectionSizeHint(0)));
    EXPECT_EQ(sectionSum(*header), available(*header));
    EXPECT_EQ(list.sortColumn(), -1);

    dw::ListAppearance manual;
    manual.autoArrange = false;
    // With automatic arrangement off, the columns keep their widths: clearing the rows and
    // narrowing the window changes nothing.
    list.reloadAppearance(manual);
    const int kept = sectionSum(*header);
    list.resultsModel()->clear();
    list.resize(500, 300);
    EXPECT_EQ(sectionSum(*header), kept);
}

TEST_F(ResultsListTest, ContextMenuFollowsTheRowKindAndEveryCommandWorks)
{
    // With no current row there is nothing to act on, so createContextMenu returns null.
    EXPECT_EQ(list.createContextMenu(&list), nullptr) << "no selected row, no menu";
    // Each menu is parented to the list, so the cast recovers the list whose command actions the
    // menu should hold.
    auto shows = [](const QMenu& menu, int commandId) {
        return menu.actions().contains(
            static_cast<ResultsListCtrl*>(menu.parent())->command(commandId));
    };
    // SetUp order puts бета.txt, Папка, альфа.txt, Архив and гамма.dat in rows 0 to 4.
    list.setCurrentIndex(list.resultsModel()->index(1, 0));  // Папка
    std::unique_ptr<QMenu> menu(list.createContextMenu(&list));
    EXPECT_EQ(menu->objectName(), QString::number(id::FolderRowMenu));
    EXPECT_TRUE(shows(*menu, id::CmdDeleteFolderContents));
    EXPECT_FALSE(shows(*menu, id::CmdCompress));
    // A folder row opens by default, and the default entry is drawn bold.
    EXPECT_EQ(menu->defaultAction(), list.command(id::CmdOpen));
    EXPECT_TRUE(menu->defaultAction()->font().bold());

    list.setCurrentIndex(list.resultsModel()->index(0, 0));  // бета.txt
    menu.reset(list.createContextMenu(&list));
    EXPECT_EQ(menu->objectName(), QString::number(id::FileRowMenu));
    EXPECT_TRUE(shows(*menu, id::CmdCompress));
    EXPECT_FALSE(shows(*menu, id::CmdDeleteFolderContents));

    for (int commandId :
         {id::CmdOpen, id::CmdOpenFolder, id::CmdCopy, id::CmdMove, id::CmdCompress,
          id::CmdDeleteFolderContents, id::CmdDelete, id::CmdMarkAll, id::CmdClearAll, id::CmdMark,
          id::CmdClear, id::CmdInvert, id::CmdFilter, id::CmdExport, id::CmdRemoveFromList,
          id::CmdRefresh, id::CmdProperties}) {
        // Each command must be enabled and have an icon, whatever row the menu was built for.
        EXPECT_TRUE(list.command(commandId)->isEnabled()) << commandId;
        EXPECT_FALSE(list.command(commandId)->icon().isNull()) << commandId;
    }
    EXPECT_EQ(list.command(id::CmdMarkCopies), nullptr) << "only a duplicates list marks copies";
}

TEST_F(ResultsListTest, SpaceTogglesTheCurrentRowAndDoubleClickOpensIt)
{
    list.setFocus();
    // Space toggles the current row's check mark whatever column the cursor is in; a second press
    // clears it again.
    list.setCurrentIndex(list.resultsModel()->index(2, 3));  // альфа.txt, any column
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.resultsModel()->list().checkedCount(), 1u);
    EXPECT_TRUE(list.resultsModel()->list().row(2).checked);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_FALSE(list.resultsModel()->list().row(2).checked);

    QTextBrowser opened;
    // File URLs go to QTextBrowser::setSource instead of an external program, and opened.source()
    // records which file the double click opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
    const QPoint at = list.visualRect(list.resultsModel()->index(2, 1)).center();
    // The single click first makes the cell current, then the double click opens it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(tree.path("альфа.txt"))));
}

TEST_F(ResultsListTest, PathColumnTakesTheSpareWidthAndPathsLoseTheirMiddle)
{
    SortHeader* header = list.sortHeader();
    // At 1800 pixels every other column gets at least its whole title and its contents, and the
    // path column takes the rest, more than half.
    list.resize(1800, 400);
    QApplication::processEvents();
    EXPECT_EQ(sectionSum(*header), available(*header));
    const QFontMetrics metrics = header->fontMetrics();
    for (int column = 0; column < dw::kColumnCount; ++column) {
        if (column == dw::ColPath)
            continue;
        const QString title =
            list.resultsModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title)) << column;
        const int contents = static_cast<QAbstractItemView&>(list).sizeHintForColumn(column);
        EXPECT_GE(header->sectionSize(column), contents) << column;
    }
    EXPECT_GT(header->sectionSize(dw::ColPath), available(*header) / 2) << "the wide column";

    // A list of the main window's first width keeps every title whole (the
    // header draws a title between margins of two spaces).
    list.resize(700, 300);
    QApplication::processEvents();
    EXPECT_EQ(sectionSum(*header), available(*header));
    // Four spaces in all, two on each side of a title.
    const int margins = 4 * metrics.horizontalAdvance(QLatin1Char(' '));
    for (int column = 0; column < dw::kColumnCount; ++column) {
        const QString title =
            list.resultsModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title) + margins) << column;
    }

    // A narrow list still leaves the path a fair share.
    list.resize(420, 300);
    QApplication::processEvents();
    EXPECT_EQ(sectionSum(*header), available(*header));
    // Even at 420 pixels, the path column keeps at least a third of the width.
    EXPECT_GE(header->sectionSize(dw::ColPath), available(*header) / 3);

    auto* delegate = dynamic_cast<dw::ui::ResultsDelegate*>(list.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Reads the elide mode the delegate sets for a cell of row 2: paths lose their middle and
    // other texts lose their end.
    auto elision = [&](int column) {
        QStyleOptionViewItem option;
        delegate->initStyleOption(&option, list.resultsModel()->index(2, column));
        return option.textElideMode;
    };
    EXPECT_EQ(elision(dw::ColPath), Qt::ElideMiddle);
    for (int column : {dw::ColName, dw::ColSize, dw::ColAccessed, dw::ColType})
        EXPECT_EQ(elision(column), Qt::ElideRight) << column;
}

TEST_F(ResultsListTest, NoTextIsCutWhileAColumnHasRoomBesideIt)
{
    dw::ResultList more(dw::ResultKind::ByMask);
    // A name of 60 letters makes the name column ask for more than a 700-pixel list can give.
    const std::string longName = tree.writeSized(std::string(60, 'x') + ".txt", 10, 4);
    more.addRow(longName, dw::platform::statPath(longName)->attributes, 10, 0, 0);
    list.resultsModel()->appendRows(more.takeAllRows());
    SortHeader* header = list.sortHeader();
    const int space = header->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // What each column asks for: its whole title (nothing is sorted), and its texts.
    auto want = [&](int column) {
        const QString title = list.resultsModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column asks for its title plus four spaces and 2 pixels, or its widest text plus two
        // spaces, whichever is larger.
        return std::max(header->fontMetrics().horizontalAdvance(title) + 4 * space + 2,
                        static_cast<QAbstractItemView&>(list).sizeHintForColumn(column) + 2 * space);
    };
    for (int width : {700, 900, 1100}) {
        list.resize(width, 300);
        QApplication::processEvents();
        EXPECT_EQ(sectionSum(*header), available(*header)) << width;
        bool cut = false;
        for (int column = 0; column < dw::kColumnCount; ++column)
            cut = cut || header->sectionSize(column) < want(column);
        // While something is cut, no column may hold room beyond what it asks for, since that room
        // could go to the cut column.
        if (!cut)
            continue;  // everything whole
        // Something is cut: then no column has more than it asks for.
        for (int column = 0; column < dw::kColumnCount; ++column)
            EXPECT_LE(header->sectionSize(column), want(column)) << width << " " << column;
    }
}

TEST_F(ResultsListTest, TheSortedTitleIsNeverCutAndClearingTheSortRemovesTheArrow)
{
    SortHeader* header = list.sortHeader();
    const QFontMetrics metrics = header->fontMetrics();
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int width : {700, 420}) {
        list.resize(width, 300);
        QApplication::processEvents();
        for (int column = 0; column < dw::kColumnCount; ++column) {
            clickHeader(list, column);
            ASSERT_EQ(header->sortColumn(), column);
            const QString title = list.resultsModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            // Two spaces of margin each side and six for the arrow.
            EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title) + 10 * space)
                << width << " " << column;
            EXPECT_EQ(sectionSum(*header), available(*header));
        }
    }
    // Clearing the sort resets both the header's and the list's sort column, and the last column,
    // sorted last in the loop, draws no arrow.
    list.clearSort();
    EXPECT_EQ(header->sortColumn(), -1);
    EXPECT_EQ(list.sortColumn(), -1);
    list.resize(1800, 300);
    QApplication::processEvents();
    EXPECT_EQ(arrowEnds(list, dw::kColumnCount - 1), std::make_pair(0, 0));
    // After a cleared sort, clicking the same column starts ascending instead of toggling to
    // descending.
    clickHeader(list, dw::kColumnCount - 1);  // the column sorted last starts afresh
    EXPECT_TRUE(list.sortAscending());
}

TEST_F(ResultsListTest, AChangedColourShowsAtOnce)
{
    dw::ui::ResultsModel* model = list.resultsModel();
    // Reads a colour role from the Name column of the given row.
    auto colourAt = [&](int row, int role) { return model->data(model->index(row, dw::ColName), role).value<QColor>(); };
    dw::ListAppearance changed;
    changed.bkColor = 0xE0FFFF;
    changed.archiveColor = 0x008000;
    changed.defaultColor = 0x400040;
    list.reloadAppearance(changed);
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_EQ(colourAt(row, Qt::BackgroundRole), dw::ui::toQColor(changed.bkColor)) << row;
        const bool folder = model->list().row(static_cast<std::size_t>(row)).isFolder();
        // Folder rows take defaultColor; the non-folder rows here take archiveColor.
        EXPECT_EQ(colourAt(row, Qt::ForegroundRole),
                  dw::ui::toQColor(folder ? changed.defaultColor : changed.archiveColor)) << row;
    }
}

// "По умолчанию" is the theme's colour, taken when the list is drawn: a dark
// theme gives a dark list, and a colour the user chose stays.
TEST_F(ResultsListTest, DefaultColoursFollowTheThemeAndChosenOnesStay)
{
    const QModelIndex cell = list.model()->index(0, 0);
    // A default ListAppearance supplies no background or foreground data, so the palette decides
    // both.
    EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell.data(Qt::ForegroundRole).isValid());
    list.reloadAppearance(dw::ListAppearance{});
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    // After the application palette changes, reloadAppearance takes the new theme's Base and Text.
    QApplication::setPalette(dark);
    list.reloadAppearance(dw::ListAppearance{});
    EXPECT_EQ(list.palette().color(QPalette::Active, QPalette::Base), QColor(30, 30, 30));
    EXPECT_EQ(list.palette().color(QPalette::Active, QPalette::Text), QColor(220, 220, 220));
    const QImage shot = list.viewport()->grab().toImage();
    // A pixel below the last row must show the theme's Base colour, so the dark theme covers the
    // whole viewport.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() - 3)), QColor(30, 30, 30)) << "below the rows";
    QApplication::setPalette(saved);

    dw::ListAppearance own;
    // As 0x00BBGGRR, 0x00FFFF is red FF, green FF, blue 00, which is QColor(255, 255, 0). The text
    // colour still follows the theme.
    own.bkColor = 0x00FFFF;  // yellow, 0x00BBGGRR
    QApplication::setPalette(dark);
    list.reloadAppearance(own);
    EXPECT_EQ(list.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(list.palette().color(QPalette::Active, QPalette::Text), QColor(220, 220, 220));
    // Restores the palette and default appearance so later tests start from the usual theme.
    QApplication::setPalette(saved);
    list.reloadAppearance(dw::ListAppearance{});
}

TEST_F(ResultsListTest, HomeAndEndGoToTheFirstAndLastRow)
{
    list.setFocus();
    list.setCurrentIndex(list.resultsModel()->index(2, 3));
    // End goes to the last of the five rows and Home to the first.
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), 4);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.currentIndex().row(), 0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex().row(), 1);
    // Down moves the current row, and the selection follows it.
    EXPECT_EQ(list.selectedRowIndexes(), (std::vector<std::size_t> {1}));
}

}  // namespace
