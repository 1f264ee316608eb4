/*
 * Tests ResultsPage, the widget that pairs a ResultsListCtrl with marking buttons and total
 * labels. The tests cover layout in dialog units, buttons that follow the list's commands, and
 * totals that follow changes to the model. Helpers work as in the model tests: rows are built in a
 * scratch ResultList with the control's appearance and appended to its ResultsModel. Selection is
 * set through the control's selection model, and buttons are pressed with real mouse clicks after
 * being found by numeric id. Later tests save the page and its context menus as images under
 * screenshotPath, and one test drives a list of 200,000 rows.
 */
#include "ui/screenshots.h"
#include "platform/file_status.h"
#include "support/temp_tree.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/results_page.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using dw::ui::findById;
using dw::ui::ResultsListCtrl;
using dw::ui::ResultsPage;
namespace id = dw::ui::id;

// Like the model-test helper, but it takes the appearance from the control, so the rows get the
// page's colours.
void addFiles(ResultsListCtrl& list, const std::vector<std::string>& paths, dw::Colour back = 0)
{
    dw::ResultList scratch(list.resultsModel()->list().kind(), list.appearance());
    for (const std::string& path : paths) {
        auto status = dw::platform::statPath(path);
        ASSERT_TRUE(status) << path;
        scratch.addRow(path, status->attributes, status->isFolder() ? 0 : status->size, back, 0);
    }
    list.resultsModel()->appendRows(scratch.takeAllRows());
}

// Text of the label with that id; the label must exist on the page.
QString label(const QWidget& page, int labelId) { return findById<QLabel>(&page, labelId)->text(); }

// Replaces the selection with whole rows; it is cleared first, so no earlier selection leaks into
// the next button press.
void select(ResultsListCtrl& list, std::initializer_list<int> rows)
{
    list.selectionModel()->clearSelection();
    for (int row : rows)
        list.selectionModel()->select(list.resultsModel()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// QTest clicks the widget's centre by default, so the button gets a real press and release.
void click(QWidget& page, int buttonId)
{
    QTest::mouseClick(findById(&page, buttonId), Qt::LeftButton);
}

// Check flags in model row order, for comparing against expected patterns.
std::vector<bool> marks(const ResultsListCtrl& list)
{
    std::vector<bool> result;
    for (const dw::ResultRow& row : list.resultsModel()->list().rows())
        result.push_back(row.checked);
    return result;
}

TEST(ResultsPage, ControlsSitAtTheirDialogUnitsAndTheListFollowsTheSize)
{
    ResultsPage page(dw::ResultKind::ByMask);
    // DialogUnits converts dialog units to pixels from the page's font, so the expected rectangles
    // scale the same way the page's own do.
    const dw::ui::DialogUnits du(page.font());
    // The page's objectName is its numeric id as text.
    EXPECT_EQ(page.objectName(), QString::number(id::ResultsPage));
    EXPECT_EQ(page.list()->geometry(), du.rect(78, 0, 267, 165));
    EXPECT_EQ(findById(&page, id::RemoveFromListButton)->geometry(), du.rect(0, 139, 75, 12));
    // Disabling the list's copy command disables the copy button, so the button follows its
    // command.
    page.list()->command(id::CmdCopy)->setEnabled(false);
    EXPECT_FALSE(findById(&page, id::CopyButton)->isEnabled()) << "a button follows its command";
    // A ByMask page has no mark-copies button; the Duplicates page below does.
    EXPECT_EQ(findById(&page, id::MarkCopiesButton), nullptr);
    ResultsPage duplicates(dw::ResultKind::Duplicates);
    const QRect copies = findById(&duplicates, id::MarkCopiesButton)->geometry();
    // Every direct child of the duplicates page either is the copies button or does not overlap
    // it.
    for (QWidget* other : duplicates.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(other->geometry() == copies || !other->geometry().intersects(copies))
            << other->objectName().toStdString();

    // Captions are never cut: the bottom row makes room for them.
    for (int caption : {id::TotalLabel, id::CheckedLabel}) {
        auto* text = findById<QLabel>(&page, caption);
        // A label at least as wide as its sizeHint shows its full text; both captions sit on
        // dialog row 168.
        EXPECT_GE(text->width(), text->sizeHint().width()) << caption;
        EXPECT_EQ(text->y(), du.y(168));
    }
    // Each count starts at or right of the right edge of its caption, so the two cannot overlap.
    EXPECT_GE(findById(&page, id::TotalCount)->x(),
              findById(&page, id::TotalLabel)->geometry().right());

    page.show();
    const QRect list = page.list()->geometry();
    const QRect size = findById(&page, id::TotalSize)->geometry();
    // Growing by 200x100 stretches the list by both amounts and moves the totals down by 100,
    // while the refresh button keeps its dialog-unit place.
    page.resize(page.width() + 200, page.height() + 100);
    EXPECT_EQ(page.list()->geometry(), list.adjusted(0, 0, 200, 100));
    EXPECT_EQ(findById(&page, id::TotalSize)->geometry(), size.translated(0, 100));
    EXPECT_EQ(findById(&page, id::RefreshButton)->geometry(), du.rect(0, 152, 75, 12));
}

TEST(ResultsPage, MarkingButtonsActOnTheirOwnPageAndTheTotalsFollow)
{
    dwtest::TempTree tree;
    ResultsPage page(dw::ResultKind::ByMask);
    // A second page over the same files shows that marking acts on its own page only.
    ResultsPage other(dw::ResultKind::BySize);
    EXPECT_EQ(label(page, id::TotalCount), QString("0"));
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(tree.writeSized("ф" + std::to_string(i) + ".tmp", 5000u * (i + 1), i));
    addFiles(*page.list(), files);
    addFiles(*other.list(), files);
    const dw::ResultList& rows = page.list()->resultsModel()->list();
    EXPECT_EQ(label(page, id::TotalCount), QString("5"));
    // TotalSize shows the list's total size on disk, formatted by dw::FormatSize as the page
    // formats it.
    EXPECT_EQ(label(page, id::TotalSize),
              QString::fromStdString(dw::FormatSize(rows.totalSizeOnDisk(), 3)));
    using M = std::vector<bool>;

    select(*page.list(), {1, 3});
    click(page, id::MarkButton);
    // Mark checks the selected rows 1 and 3.
    EXPECT_EQ(marks(*page.list()), (M {false, true, false, true, false}));
    EXPECT_EQ(label(page, id::CheckedCount), QString("2"));
    EXPECT_EQ(
        label(page, id::CheckedSize),
        QString::fromStdString(dw::FormatSize(rows.row(1).sizeOnDisk + rows.row(3).sizeOnDisk, 3)));
    select(*page.list(), {3, 4});
    click(page, id::ClearButton);
    click(page, id::InvertButton);
    // Trace: after Mark the flags are {F,T,F,T,F}; Clear on rows 3 and 4 gives {F,T,F,F,F}; Invert
    // flips every row, not only the selected ones, giving {T,F,T,T,T}.
    EXPECT_EQ(marks(*page.list()), (M {true, false, true, true, true}));
    click(page, id::ClearAllButton);
    EXPECT_EQ(rows.checkedCount(), 0u);
    click(page, id::MarkAllButton);
    // After Mark All, the checked size equals the total size.
    EXPECT_EQ(rows.checkedSizeOnDisk(), rows.totalSizeOnDisk());
    select(*page.list(), {2});
    // Rows 0, 1, 3 and 4 stay checked and row 2 is cleared.
    click(page, id::ClearButton);
    // Without one of the labels the others are still written.
    delete findById<QLabel>(&page, id::TotalSize);
    // Removing drops the four checked rows and leaves only files[2].
    click(page, id::RemoveFromListButton);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.row(0).path, files[2]);
    EXPECT_EQ(label(page, id::TotalCount), QString("1"));
    // The row left is unchecked, so the checked count drops to 0.
    EXPECT_EQ(label(page, id::CheckedCount), QString("0"));
    // The other page's marks never changed.
    EXPECT_EQ(marks(*other.list()), M(5, false));
}

TEST(ResultsPage, TheDuplicatesPageShowsWhatKeepingOneCopyOfEachWouldFree)
{
    dwtest::TempTree tree;
    ResultsPage page(dw::ResultKind::Duplicates);
    ResultsPage other(dw::ResultKind::BySize);
    EXPECT_EQ(findById<QLabel>(&other, id::SurplusCopiesSize), nullptr) << "only the duplicates page has copies";
    // With no rows, the figure reads zero with its unit.
    EXPECT_EQ(label(page, id::SurplusCopiesSize), QString("Удаление лишних копий освободит: 0 байт"));
    dw::ResultList scratch(dw::ResultKind::Duplicates, page.list()->appearance());
    // Three copies of a 30000-byte file with last argument 1, then two copies of a 9000-byte file
    // with last argument 2.
    for (int copy = 0; copy < 3; ++copy)
        scratch.addRow(tree.writeSized("a" + std::to_string(copy), 30000, 1), dw::attr::Archive, 30000, 0, 0, 1);
    for (int copy = 0; copy < 2; ++copy)
        scratch.addRow(tree.writeSized("b" + std::to_string(copy), 9000, 2), dw::attr::Archive, 9000, 0, 0, 2);
    page.list()->resultsModel()->appendRows(scratch.takeAllRows());
    const dw::ResultList& rows = page.list()->resultsModel()->list();
    // Keeping one copy per group frees two of the three a copies and one of the two b copies: 2 ×
    // row 0's size on disk plus row 3's.
    const std::uint64_t surplus = 2 * rows.row(0).sizeOnDisk + rows.row(3).sizeOnDisk;
    EXPECT_EQ(label(page, id::SurplusCopiesSize),
              "Удаление лишних копий освободит: " + QString::fromStdString(dw::FormatSize(surplus, 3)));
    EXPECT_EQ(label(page, id::TotalSize), QString::fromStdString(dw::FormatSize(rows.totalSizeOnDisk(), 3)))
        << "beside the total of all rows";
    // The label ends the totals' row, whole at the width the window opens
    // with, and covers neither a button nor another figure.
    page.resize(page.width() * 2, page.height());
    page.show();
    // Lets the layout run before geometry is read.
    QApplication::processEvents();
    auto* shown = findById<QLabel>(&page, id::SurplusCopiesSize);
    EXPECT_GE(shown->width(), shown->sizeHint().width());
    // Same y as TotalSize, so the label sits on the totals' row.
    EXPECT_EQ(shown->y(), findById(&page, id::TotalSize)->y());
    for (int other : {id::MarkCopiesButton, id::HardLinkButton, id::ShareDataButton, id::TotalSize, id::CheckedSize})
        EXPECT_FALSE(shown->geometry().intersects(findById(&page, other)->geometry())) << other;
}

// The page as the user sees it: Cyrillic names, a hidden file, folders,
// striped duplicate groups, checked and selected rows, the context menus.
TEST(ResultsPage, Screenshot)
{
    dwtest::TempTree tree;
    ResultsPage page(dw::ResultKind::Duplicates);
    // Sorting is off, so rows stay in insertion order and each group's copies stay together.
    page.setSortEnabled(false);
    page.resize(page.width() * 2, page.height() * 3 / 2);
    ResultsListCtrl& list = *page.list();
    // Up to three paths per group; nullptr marks a two-copy group and is skipped below.
    const char* const groups[][3] = {
        {"Документы/отчёт за 2023 год.docx", "Архив/отчёт за 2023 год.docx",
         "Загрузки/копия отчёта.docx"},
        {"Музыка/песня.mp3", "Загрузки/песня (1).mp3", nullptr},
        {"Фото/море.jpg", "Фото/Отпуск/море.jpg", ".кэш/море.jpg"},
        {"Документы/заметки.txt", "Документы/.скрытые заметки.txt", nullptr},
        {"Проекты/сборка.log", "Проекты/старое/сборка.log", "Рабочий стол/сборка.log"},
        {"Видео/ролик.mp4", "Видео/ролик — копия.mp4", nullptr},
        {"таблица.ods", "Бэкап/таблица.ods", "Бэкап/старый/таблица.ods"}};
    // One size per group, so the copies of a group match in size.
    const std::uint64_t sizes[] = {48'213, 3'456'789, 812'345, 1'536, 20'480, 25'000'000, 9'999};
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        std::vector<std::string> paths;
        for (const char* name : groups[g])
            if (name)
                paths.push_back(tree.writeSized(name, sizes[g], static_cast<unsigned>(g)));
        // Even groups get duplicatesColor as their back colour and odd groups 0, so the groups
        // alternate as stripes.
        addFiles(list, paths, g % 2 == 0 ? list.appearance().duplicatesColor : 0);
    }
    addFiles(list, {tree.mkdir("Пустая папка"), tree.mkdir("Ещё одна папка")});
    // Rows 1, 2 and 4 are checked directly on the model, without buttons.
    for (int row : {1, 2, 4})
        list.resultsModel()->setChecked(row, true);
    select(list, {4});
    page.show();
    // The window must be exposed before grab() renders it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(page.grab().save(dwtest::screenshotPath(QStringLiteral("results_page.png"))));

    ResultsPage sorted(dw::ResultKind::ByMask);
    addFiles(*sorted.list(),
             {tree.path("Видео/ролик.mp4"), tree.path("Пустая папка"), tree.path("Фото/море.jpg")});
    sorted.list()->sortBy(dw::ColSize);
    sorted.list()->sortBy(dw::ColSize);
    sorted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sorted));
    EXPECT_TRUE(sorted.grab().save(dwtest::screenshotPath(QStringLiteral("results_page_sorted.png"))));
    // One menu for a selected row 0 and one for row 2; each image is named after the menu's
    // objectName, and each submenu image adds its action's text.
    for (int row : {0, 2}) {
        select(*sorted.list(), {row});
        // The menu is created with sorted as parent; unique_ptr deletes it before the page.
        std::unique_ptr<QMenu> menu(sorted.list()->createContextMenu(&sorted));
        const QString name = dwtest::screenshotPath(QStringLiteral("results_menu_")) + menu->objectName();
        EXPECT_TRUE(menu->grab().save(name + QStringLiteral(".png")));
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                EXPECT_TRUE(sub->grab().save(name + QLatin1Char('_') + action->text() +
                                             QStringLiteral(".png")));
            }
        }
    }
}

TEST(ResultsPage, WideScreenshotWithMissingFiles)
{
    dwtest::TempTree tree;
    ResultsPage page(dw::ResultKind::BySize);
    // A wide window, so long Cyrillic paths show in full.
    page.resize(1600, 520);
    ResultsListCtrl& list = *page.list();
    std::vector<std::string> paths;
    const char* const names[] = {
        "Фото/2023/Отпуск на море/Дети/кот.png", "Документы/Работа/Отчёты/квартальный отчёт.odt",
        "Музыка/Сборники/Лучшее за десять лет/01 - вступление.mp3", "Загрузки/дистрибутив.iso",
        "Видео/Семейное/день рождения бабушки.mp4", "Проекты/diskwright/сборка/журнал сборки.log"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        paths.push_back(tree.writeSized(names[i], 1000 + 777'777 * i, static_cast<unsigned>(i)));
    addFiles(list, paths);
    dw::ResultList stale(dw::ResultKind::BySize, list.appearance());
    // Two rows for paths that were never written, appended after the six files as rows 6 and 7.
    stale.addRow(tree.path("Фото/удалённый снимок.jpg"), dw::attr::Archive, 5, 0, 0);
    stale.addRow(tree.path("Документы/старый черновик.txt"), dw::attr::Archive, 12'345, 0, 0);
    list.resultsModel()->appendRows(stale.takeAllRows());
    // Row 1 exists and row 6 is missing; both are checked.
    list.resultsModel()->setChecked(1, true);
    list.resultsModel()->setChecked(6, true);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Only the six existing files count, and only row 1 counts as checked.
    EXPECT_EQ(label(page, id::TotalCount), QString::number(paths.size()));
    EXPECT_EQ(label(page, id::CheckedCount), QString("1"));
    EXPECT_TRUE(page.grab().save(dwtest::screenshotPath(QStringLiteral("results_wide.png"))));
    // At 700x400 the columns must fit the viewport: the first section starts at 0 and the header
    // is no wider than the viewport.
    page.resize(700, 400);
    QApplication::processEvents();
    const auto* header = list.horizontalHeader();
    EXPECT_EQ(header->sectionViewportPosition(dw::ColName), 0) << "nothing scrolled away";
    EXPECT_LE(header->length(), header->viewport()->width());
    EXPECT_TRUE(page.grab().save(dwtest::screenshotPath(QStringLiteral("results_narrow.png"))));
}

TEST(ResultsPage, LargeListStaysWorkable)
{
    ResultsPage page(dw::ResultKind::ByMask);
    page.show();
    ResultsListCtrl& list = *page.list();
    constexpr int kRows = 200'000;
    // Twenty batches of 10,000 rows, with events processed between them so the view keeps up as it
    // would during a search.
    for (int first = 0; first < kRows; first += 10'000) {
        std::vector<dw::ResultRow> batch(10'000);
        // n carries the global row number across the range-for.
        for (int n = first; dw::ResultRow & row : batch) {
            // Paths spread over 97 folder names; every third row (n % 3 == 0) is .txt, the rest
            // .bin.
            row.path = "/данные/п" + std::to_string(n % 97) + "/файл" + std::to_string(n) +
                       (n % 3 ? ".bin" : ".txt");
            row.size = static_cast<std::uint64_t>(n) * 37 % 100'003;
            // Size on disk rounds up to a 4096 multiple: a size of 5000 gives 8192.
            row.sizeOnDisk = (row.size + 4095) / 4096 * 4096;
            // Every 50th row is a folder, 4000 in all.
            row.attributes = n % 50 == 0 ? dw::attr::Folder : dw::attr::Archive;
            ++n;
        }
        list.resultsModel()->appendRows(std::move(batch));
        QApplication::processEvents();
    }
    EXPECT_EQ(label(page, id::TotalCount), QString::number(kRows));
    list.sortBy(dw::ColSize);
    list.sortBy(dw::ColName);
    QApplication::processEvents();
    const dw::ResultList& rows = list.resultsModel()->list();
    // After the two sorts, row 0 must be a folder.
    EXPECT_TRUE(rows.row(0).isFolder());
    click(page, id::MarkAllButton);
    EXPECT_EQ(rows.checkedCount(), static_cast<std::uint64_t>(kRows));
    select(list, {0, 1, 2});
    click(page, id::ClearButton);
    // Mark All, then Clear on rows 0 to 2, then Invert leaves only those three checked.
    click(page, id::InvertButton);
    click(page, id::RemoveFromListButton);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows - 3));
    // Removing the three checked rows leaves kRows - 3, none of them checked.
    EXPECT_EQ(label(page, id::CheckedCount), QString("0"));
}

}  // namespace
