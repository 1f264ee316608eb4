/*
 * Drives the main window the way a user does: a search run while the window sits in the
 * notification area, the layout anchors and tabs, cancelling and completing the parameters dialog,
 * the search menu and tray icon, saving and loading a session, and the help page's text. Modal
 * dialogs are answered through whenModal with a lambda for each dialog type, so no test blocks on
 * them. Searches end asynchronously, so tests wait on searchFinished with a QSignalSpy, for up to
 * twenty seconds.
 */
#include "support/temp_tree.h"
#include "ui/modal_answer.h"
#include "ui/app/main_dialog.h"
#include "ui/app/session_commands.h"
#include "ui/app/tray_icon.h"
#include "ui/tools/temp_files_page.h"
#include "ui/space/space_page.h"
#include "ui/space/space_tree_model.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/results_page.h"
#include "ui/results/sort_header.h"
#include "ui/search/progress_dialog.h"
#include "ui/search/scope_tree.h"
#include "ui/search/search_parameters_dialog.h"
#include "ui/search/statistics_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using namespace dw::ui;
using dwtest::whenModal;

// Sent to the notification area during a search: closing the statistics,
// then the program's only window, must not end the program, and the window
// comes back with its lists.
TEST(MainDialog, TheStatisticsOfASearchInTheBackgroundBringTheWindowBack)
{
    dwtest::TempTree tree;
    const std::string content = dwtest::makeBytes(3000, 5);
    tree.write("s/a.bin", content);
    // Two files with the same 3000 bytes give two duplicate rows.
    tree.write("s/b.bin", content);
    MainDialog window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.hide();  // as "Фоновый" does with a notification area
    dw::SearchRequest request;
    request.scope = {tree.path("s/")};
    // Only the duplicates finder runs.
    request.byMask = request.bySize = request.old = false;
    QSignalSpy searched(&window, &MainDialog::searchFinished);
    bool endsTheProgram = true;
    whenModal<StatisticsDialog>([&](StatisticsDialog* dialog) {
        // Read while the statistics are open: closing them with the window hidden must not quit.
        endsTheProgram = QGuiApplication::quitOnLastWindowClosed();
        dialog->accept();
    });
    window.startSearch(request);
    ASSERT_TRUE(searched.wait(20000));
    // The window returns after the statistics close; poll for up to ten seconds in 10 ms steps.
    for (int waited = 0; !window.isVisible() && waited < 10000; waited += 10)
        QTest::qWait(10);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(endsTheProgram) << "closing the only window would quit";
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed()) << "put back afterwards";
    EXPECT_EQ(window.page(dw::ResultKind::Duplicates)->list()->resultsModel()->rowCount(), 2);
}

TEST(MainDialog, ResizingKeepsTheDesignedAnchors)
{
    MainDialog window;
    window.show();
    EXPECT_EQ(window.minimumSize(), QSize(540, 425));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Diskwright"));
    QRect tabs = window.tabs()->geometry();
    QRect help = findById(&window, id::HelpButton)->geometry();
    QRect about = findById(&window, id::AboutButton)->geometry();
    QRect search = findById(&window, id::SearchButton)->geometry();
    QRect trash = findById(&window, id::EmptyTrashButton)->geometry();

    // Grow by 100 across and 40 down.
    window.resize(window.width() + 100, window.height() + 40);
    QApplication::processEvents();
    EXPECT_EQ(window.tabs()->width(), tabs.width() + 100);
    EXPECT_EQ(window.tabs()->height(), tabs.height() + 40);
    // Help and About move right by 100 with the right edge; Search and Empty Trash keep their
    // geometry through both changes.
    EXPECT_EQ(findById(&window, id::HelpButton)->geometry(), help.translated(100, 0));
    EXPECT_EQ(findById(&window, id::AboutButton)->geometry(), about.translated(100, 0));
    EXPECT_EQ(findById(&window, id::SearchButton)->geometry(), search);
    EXPECT_EQ(findById(&window, id::EmptyTrashButton)->geometry(), trash);

    // Eight tabs in order, the first shown; later issues' buttons are disabled, not inert.
    ASSERT_EQ(window.tabs()->count(), 8);
    EXPECT_EQ(window.tabs()->tabText(2), QStringLiteral("Одинаковые"));
    EXPECT_EQ(window.tabs()->tabText(4), QStringLiteral("Место на диске"));
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_TRUE(findById(&window, id::PreferencesButton)->isEnabled());
    EXPECT_TRUE(findById(&window, id::EmptyTrashButton)->isEnabled());
    // The duplicates list has no sorting; the by-size list does.
    EXPECT_FALSE(window.page(dw::ResultKind::Duplicates)->list()->sortEnabled());
    EXPECT_TRUE(window.page(dw::ResultKind::BySize)->list()->sortEnabled());
}

TEST(MainDialog, CancellingTheParametersKeepsScopeAndStartsNothing)
{
    MainDialog window;
    // Scope and finders as they were before the dialog.
    dw::SearchRequest before = window.request();
    whenModal<SearchParametersDialog>([](SearchParametersDialog* dialog) {
        // A change made in the dialog and then cancelled must not reach the request.
        findById<QCheckBox>(dialog, id::FindDuplicatesBox)->setChecked(true);
        dialog->reject();
    });
    window.newSearch();
    EXPECT_FALSE(window.searchRunning());
    EXPECT_EQ(window.request().scope, before.scope);
    EXPECT_EQ(window.request().duplicates, before.duplicates);
}

TEST(MainDialog, AWholeSearchFromTheParametersToTheStatistics)
{
    dwtest::TempTree tree;
    std::string content = dwtest::makeBytes(5000, 3);
    tree.write("data/one.bin", content);
    // The same content in two folders for the duplicates finder, and a .tmp file besides.
    tree.write("data/sub/two.bin", content);
    tree.write("data/notes.tmp", "scratch");

    MainDialog window;
    window.show();
    const QString scope = QString::fromStdString(tree.path("data/"));
    whenModal<SearchParametersDialog>([scope](SearchParametersDialog* dialog) {
        EXPECT_TRUE(findById<QCheckBox>(dialog, id::SubfoldersBox)->isChecked());
        EXPECT_FALSE(findById<QCheckBox>(dialog, id::FindDuplicatesBox)->isChecked());
        for (int box : {id::FindDuplicatesBox, id::FindBySizeBox, id::FindByMaskBox, id::FindOldBox})
            findById<QCheckBox>(dialog, box)->setChecked(true);
        // The scope is ticked in the dialog's tree, as a user would do it.
        ASSERT_TRUE(findById<ScopeTree>(dialog, id::ScopeTree)->checkPath(scope));
        findById<QPushButton>(dialog, id::Ok)->click();
    });
    QString analysed, duplicates;
    whenModal<StatisticsDialog>([&](StatisticsDialog* dialog) {
        analysed = findById<QLineEdit>(dialog, id::StatAnalysed)->text();
        duplicates = findById<QLineEdit>(dialog, id::StatDuplicates)->text();
        dialog->accept();
    });
    // The temporary-files list, filled before the search, is emptied by it.
    dw::CleanupEnvironment temporary;
    temporary.home = tree.path("home");
    // Home and system temp both point into the test tree, so the refresh lists what is there: one
    // entry.
    temporary.systemTemp = {tree.mkdir("tmp")};
    TempFilesPage* tempFiles = window.tempFilesPage();
    tempFiles->setEnvironment(temporary);
    QSignalSpy counted(tempFiles, &TempFilesPage::sizesCounted);
    tempFiles->refresh();
    // Sizes are counted asynchronously; sizesCounted marks the end.
    ASSERT_TRUE(counted.wait(20000));
    ASSERT_EQ(tempFiles->list()->topLevelItemCount(), 1);
    // So is the arrow of a list sorted before it.
    ResultsListCtrl* sorted = window.page(dw::ResultKind::BySize)->list();
    sorted->sortBy(dw::ColSize);
    ASSERT_EQ(sorted->sortHeader()->sortColumn(), dw::ColSize);
    QSignalSpy finished(&window, &MainDialog::searchFinished);
    window.newSearch();
    // Both are cleared as soon as newSearch returns, before the search ends.
    EXPECT_EQ(tempFiles->list()->topLevelItemCount(), 0);
    EXPECT_EQ(sorted->sortColumn(), -1);
    EXPECT_EQ(sorted->sortHeader()->sortColumn(), -1);
    // A small search may already be over when newSearch returns.
    ASSERT_TRUE(window.searchRunning() || finished.count() == 1);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
    // The statistics may open after searchFinished, so poll until the handler has run.
    QTRY_VERIFY_WITH_TIMEOUT(!analysed.isEmpty(), 5000);

    EXPECT_EQ(window.request().scope, std::vector<std::string>{tree.path("data/")});
    // Three files and one folder (the mask search lists folders too).
    EXPECT_EQ(analysed, QStringLiteral("4 Файлов"));
    EXPECT_TRUE(duplicates.startsWith(QStringLiteral("Файлов: 2"))) << duplicates.toStdString();
    auto* model = window.page(dw::ResultKind::Duplicates)->list()->resultsModel();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(window.page(dw::ResultKind::ByMask)->list()->resultsModel()->rowCount(), 1);
    // The space page holds the folders the search walked, from the same walk.
    const dw::SpaceTree* space = window.spacePage()->tree();
    ASSERT_NE(space, nullptr);
    // One root, the scope itself, with the three files counted under it.
    ASSERT_EQ(space->roots().size(), 1u);
    EXPECT_EQ(space->path(space->roots().front()), tree.path("data/"));
    EXPECT_EQ(space->node(space->roots().front()).files, 3u);
    EXPECT_EQ(window.spacePage()->model()->rowCount(), 1);
    // The tabs followed the finders: the last one that ran is shown.
    EXPECT_EQ(window.tabs()->currentWidget(), window.page(dw::ResultKind::Old));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.progressDialog()->isVisible());
    // The tray tip is the plain title once the search is over.
    EXPECT_EQ(window.trayIcon()->tip(), QStringLiteral("Diskwright"));
}

TEST(MainDialog, SearchMenuAndTrayRestore)
{
    MainDialog window;
    auto* menu = window.searchMenu();
    // Three actions: new search, load and save, used by index below.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Новый поиск"));
    EXPECT_EQ(findById<QToolButton>(&window, id::SearchButton)->menu(), menu);

    window.show();
    const QRect place(140, 90, 760, 540);
    window.setGeometry(place);
    window.hide();
    // Hiding and moving the window stand for a window manager placing a window shown again;
    // restoreFromTray must put it back at `place`.
    window.setGeometry(0, 0, 500, 400);  // where a window manager puts a window shown anew
    window.restoreFromTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), place);
    EXPECT_TRUE(QFileInfo(MainDialog::helpFile()).fileName() == QStringLiteral("diskwright.html"));

    // The icon: a double click opens the window, a single click does not.
    window.hide();
    window.trayIcon()->handleActivation(QSystemTrayIcon::Trigger);
    window.trayIcon()->handleActivation(QSystemTrayIcon::MiddleClick);
    // A single click and a middle click leave it hidden.
    EXPECT_FALSE(window.isVisible());
    window.trayIcon()->handleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), place);
}

TEST(MainDialog, SessionSaveAndLoadThroughTheMenu)
{
    dwtest::TempTree tree;
    std::string content = dwtest::makeBytes(3000, 5);
    tree.write("s/a.bin", content);
    tree.write("s/b.bin", content);
    MainDialog window;
    dw::SearchRequest request;
    request.scope = {tree.path("s/")};
    request.byMask = request.bySize = request.old = false;
    QSignalSpy searched(&window, &MainDialog::searchFinished);
    whenModal<StatisticsDialog>([](StatisticsDialog* dialog) { dialog->accept(); });
    window.startSearch(request);
    ASSERT_TRUE(searched.wait(20000));
    auto* duplicates = window.page(dw::ResultKind::Duplicates)->list()->resultsModel();
    ASSERT_EQ(duplicates->rowCount(), 2);

    const QString file = QString::fromStdString(tree.path("session.dwx"));
    QStringList errors;
    // The same path is returned whatever the bool passed.
    window.sessions()->setFileAsker([&](bool) { return file; });
    window.sessions()->setErrorReporter([&](const QString& text) { errors << text; });
    QSignalSpy done(window.sessions(), &SessionCommands::finished);
    window.searchMenu()->actions()[2]->trigger();  // "Сохранить результаты"
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(errors.isEmpty());
    // The saved file is more than trivially short.
    EXPECT_GT(QFileInfo(file).size(), 16);

    duplicates->clear();
    window.searchMenu()->actions()[1]->trigger();  // "Загрузить результаты"
    ASSERT_TRUE(done.wait(10000));
    // Loading brings back both rows and shows the duplicates tab.
    EXPECT_EQ(duplicates->rowCount(), 2);
    EXPECT_EQ(window.tabs()->currentWidget(), window.page(dw::ResultKind::Duplicates));

    // A damaged file is reported and the lists stay as they were.
    tree.write("broken.dwx", std::string("\x05\x00\x00\x00", 4));
    window.sessions()->setFileAsker([&](bool) { return QString::fromStdString(tree.path("broken.dwx")); });
    window.searchMenu()->actions()[1]->trigger();
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Файл результатов повреждён."));
    // The failed load leaves the rows loaded before.
    EXPECT_EQ(duplicates->rowCount(), 2);
    EXPECT_TRUE(window.isEnabled());
}

// The help page describes the program as it is: every tab, tool button and
// preference page by its title, the hidden-files option and the terminal
// program's own options, and nothing promised for later versions.
TEST(MainDialog, TheHelpPageNamesEveryPartOfTheProgram)
{
    // Read from the source tree, next to the tests.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/help/diskwright.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString help = QString::fromUtf8(file.readAll());
    MainDialog window;
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i)
        titles.push_back(window.tabs()->tabText(i));
    for (int button : {id::SearchButton, id::PreferencesButton, id::EmptyTrashButton, id::HelpButton, id::AboutButton})
        titles.push_back(findById<QToolButton>(&window, button)->text());
    for (const char* page : {"По маске", "Одинаковые", "По размеру", "По дате", "Внешний вид", "Основные",
                             "Параметры", "Искать скрытые файлы и папки", "Отметить копии"})
        titles.push_back(QString::fromUtf8(page));
    // 8 tabs, 5 buttons and 9 fixed titles make 22; the 9 fixed ones alone are fewer than 11, so
    // this also checks that titles came from the window.
    ASSERT_GE(titles.size(), 11);
    for (const QString& title : titles)
        EXPECT_TRUE(help.contains(QStringLiteral("«") + title)) << title.toStdString();
    // Options of the terminal program.
    for (const char* option : {"--hidden", "--hardlink", "--reflink", "--duplicate-folders", "--empty-folders",
                               "--keep-in", "--no-cache", "--dry-run", "--empty-trash"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // Phrases that promise later versions must not appear.
    EXPECT_FALSE(help.contains(QStringLiteral("следующих версиях")));
    EXPECT_FALSE(help.contains(QStringLiteral("появятся")));
}
