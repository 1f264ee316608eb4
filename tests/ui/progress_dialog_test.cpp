/*
 * Tests the progress dialog, the pumped progress dialog, the Qt translations and the statistics
 * dialog. In ProgressDialog tests, a worker thread reports through dialog.progress(). The window
 * picks up positions and folder names on a timer, so tests poll the event loop with a 10 second
 * limit. The pumped dialog instead sees Cancel when the engine's next report runs events. The
 * statistics tests build a SearchStatistics by hand and read the text each field shows.
 */
#include "ui/app/qt_translations.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/search/progress_dialog.h"
#include "ui/search/pumped_progress_dialog.h"
#include "ui/search/statistics_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace dw::ui;

namespace {

// Runs the event loop three times, so events posted during an earlier pass are handled too.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

}  // namespace

TEST(ProgressDialog, WorkerReportsReachTheWindowAndTheBarIsClamped)
{
    QWidget owner;
    owner.show();
    // begin disables the owner and shows the dialog; end re-enables the owner and hides the
    // dialog.
    ProgressDialog dialog(&owner);
    dialog.begin(QStringLiteral("Поиск..."));
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    dw::Progress& progress = dialog.progress();
    std::thread worker([&] {
        progress.setPhase("Поиск одинаковых файлов...");
        progress.setFolder("/home/user/Документы/");
        progress.setAnimation(false);
        progress.setRange(0, 10);
        progress.step(25);  // beyond the upper end
    });
    // Joining first means every report has been made before the window is checked.
    worker.join();
    settle();
    auto* bar = findById<QProgressBar>(&dialog, id::ProgressBar);
    // A 100 ms timer turns the position into the bar: wait for it, but not for ever.
    QElapsedTimer clock;
    clock.start();
    // Polls until the bar reaches its maximum, which shows that step(25) on a 0 to 10 range stops
    // at 10.
    while (bar->value() != bar->maximum() && clock.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_EQ(dialog.phaseText(), QStringLiteral("Поиск одинаковых файлов..."));
    EXPECT_EQ(dialog.folderText(), QStringLiteral("/home/user/Документы/"));
    EXPECT_EQ(bar->value(), bar->maximum());

    dialog.end();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(dialog.isVisible());
}

// A walk names every folder it enters, thousands a second: the window shows
// the latest at its next tick instead of handling a call for each, and a
// name left from the last job never shows in the next one. On the window's
// own thread a name shows at once.
TEST(ProgressDialog, AWalkThroughThousandsOfFoldersCostsTheWindowAFewUpdates)
{
    QWidget owner;
    owner.show();
    ProgressDialog dialog(&owner);
    dialog.begin(QStringLiteral("Поиск..."));
    settle();
    int calls = 0;
    // Counts MetaCall events, the kind a queued call from another thread arrives as. It returns
    // false, so the dialog still handles each one.
    struct CallCounter : QObject {
        int& calls;
        explicit CallCounter(int& counted) : calls(counted) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            calls += event->type() == QEvent::MetaCall;
            return false;
        }
    } counter(calls);
    dialog.installEventFilter(&counter);

    dw::Progress& progress = dialog.progress();
    constexpr int kFolders = 20000;
    std::thread walker([&] {
        for (int i = 0; i < kFolders; ++i)
            progress.setFolder("/data/Папка " + std::to_string(i) + "/");
    });
    walker.join();
    const QString last = QStringLiteral("/data/Папка %1/").arg(kFolders - 1);
    QElapsedTimer clock;
    clock.start();
    while (dialog.folderText() != last && clock.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_EQ(dialog.folderText(), last);
    // For 20,000 setFolder calls the window got fewer than 10 queued calls.
    EXPECT_LT(calls, 10);
    dialog.removeEventFilter(&counter);

    // This name is set before the job ends, so after begin starts a new job it must not show.
    std::thread late([&] { progress.setFolder("/from/the/last/job/"); });
    late.join();
    dialog.end();
    dialog.begin(QStringLiteral("Поиск..."));
    QTest::qWait(250);  // two ticks of the window's timer
    EXPECT_EQ(dialog.folderText(), QString());

    // Called from the dialog's own thread, the name shows at once, with no wait.
    progress.setFolder("/here/");
    EXPECT_EQ(dialog.folderText(), QStringLiteral("/here/"));
    dialog.end();
}

TEST(ProgressDialog, EscCancelsEnterDoesNothingAndANewJobClearsTheFlag)
{
    QWidget owner;
    ProgressDialog dialog(&owner);
    dialog.begin(QStringLiteral("x"));
    // Return neither cancels nor closes the dialog.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.progress().cancelled());
    EXPECT_TRUE(dialog.isVisible());
    // Escape only sets the cancel flag; hiding the dialog is left to end().
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.progress().cancelled());
    EXPECT_TRUE(dialog.isVisible());  // stays until the worker ends
    dialog.end();

    // A new begin clears the flag that the previous job set.
    dialog.begin(QStringLiteral("x"));
    EXPECT_FALSE(dialog.progress().cancelled());
    findById<QPushButton>(&dialog, id::Cancel)->click();
    EXPECT_TRUE(dialog.progress().cancelled());
    dialog.end();
}

TEST(ProgressDialog, BackgroundGoesToTheTrayOrToTheTaskBarAndComesBackWithTheMainWindow)
{
    QWidget owner;
    owner.show();
    ProgressDialog dialog(&owner);
    dialog.begin(QStringLiteral("x"));
    // Before setBackgroundHidesOwner(false) is called, Background hides both the dialog and its
    // owner, and the job is not cancelled.
    findById<QPushButton>(&dialog, id::BackgroundButton)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(owner.isVisible());
    EXPECT_FALSE(dialog.progress().cancelled());
    // Opened from the tray while the job runs: its Cancel is back too.
    owner.show();
    EXPECT_TRUE(dialog.isVisible());
    dialog.end();

    // No notification area: the main window is minimised, never left
    // disabled on screen without a way to cancel.
    dialog.setBackgroundHidesOwner(false);
    dialog.begin(QStringLiteral("x"));
    findById<QPushButton>(&dialog, id::BackgroundButton)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(owner.isMinimized());
    EXPECT_TRUE(owner.isVisible()) << "on the task bar";
    owner.showNormal();
    EXPECT_TRUE(dialog.isVisible());
    findById<QPushButton>(&dialog, id::Cancel)->click();
    EXPECT_TRUE(dialog.progress().cancelled());
    dialog.end();
    EXPECT_FALSE(dialog.isVisible());

    // Restoring the window after the job ended brings back no progress window.
    dialog.begin(QStringLiteral("x"));
    findById<QPushButton>(&dialog, id::BackgroundButton)->click();
    dialog.end();
    owner.showNormal();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(owner.isEnabled());
}

TEST(PumpedProgressDialog, CancelIsSeenByTheEngineBetweenFiles)
{
    QWidget owner;
    // The owner is disabled by the constructor itself; no begin call is needed.
    PumpedProgressDialog dialog(&owner, QStringLiteral("Удаление..."));
    EXPECT_FALSE(owner.isEnabled());
    dw::Progress& progress = dialog.progress();
    progress.setFolder("/tmp/a");
    EXPECT_FALSE(progress.cancelled());
    QPushButton* cancel = findById<QPushButton>(&dialog, id::Cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    cancel->click();
    // The click is seen only at the next report, not at the moment it happens.
    progress.setFolder("/tmp/b");  // the next file pumps and sees the button
    EXPECT_TRUE(progress.cancelled());
}

TEST(QtTexts, StandardButtonsSpeakRussian)
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The test is skipped when the Russian catalogue for qtbase is not installed.
    if (!QFile::exists(translations + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "qt6-translations-l10n is not installed in " << translations.toStdString();
    EXPECT_TRUE(dw::ui::installQtTranslations());
    EXPECT_TRUE(dw::ui::installQtTranslations()) << "a second call keeps the first translator";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The '&' that marks a shortcut letter is removed before the texts are compared.
    auto plain = [&](QMessageBox::StandardButton which) { return box.button(which)->text().remove(QLatin1Char('&')); };
    EXPECT_EQ(plain(QMessageBox::Yes), QStringLiteral("Да"));
    EXPECT_EQ(plain(QMessageBox::No), QStringLiteral("Нет"));
    EXPECT_EQ(plain(QMessageBox::Cancel), QStringLiteral("Отмена"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text().remove(QLatin1Char('&')), QStringLiteral("Закрыть"));
}

TEST(StatisticsDialog, ShowsTheLinesOfARun)
{
    dw::SearchStatistics stats;
    stats.analysed = 15;
    // 3725.7 seconds is 3600 + 120 + 5.7; the fraction is dropped, so the time shows as 01:02:05.
    stats.seconds = 3725.7;
    stats.rows[static_cast<int>(dw::ResultKind::Duplicates)] = 3;
    // 12288 bytes is 12 × 1024, shown as 12 KB.
    stats.sizeOnDisk[static_cast<int>(dw::ResultKind::Duplicates)] = 12288;
    StatisticsDialog dialog(stats, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Статистика"));
    EXPECT_EQ(findById<QLineEdit>(&dialog, id::StatAnalysed)->text(), QStringLiteral("15 Файлов"));
    EXPECT_EQ(findById<QLineEdit>(&dialog, id::StatTime)->text(), QStringLiteral("01:02:05"));
    EXPECT_TRUE(findById<QLineEdit>(&dialog, id::StatDuplicates)->text().startsWith(QStringLiteral("Файлов: 3")));
    EXPECT_TRUE(findById<QLineEdit>(&dialog, id::StatDuplicates)->text().endsWith(QStringLiteral("Размер: 12 KB")));
    // Kinds with no rows set show zero files.
    EXPECT_TRUE(findById<QLineEdit>(&dialog, id::StatOld)->text().startsWith(QStringLiteral("Файлов: 0")));
    EXPECT_EQ(findById<QLabel>(&dialog, id::StatCancelled), nullptr) << "a whole run says nothing of a stop";
}

TEST(StatisticsDialog, AStoppedSearchSaysSoAboveItsNumbers)
{
    dw::SearchStatistics stats;
    stats.cancelled = true;
    // A cancelled run with no other fields set gets the notice label, and every count stays at
    // zero.
    StatisticsDialog dialog(stats, nullptr);
    auto* said = findById<QLabel>(&dialog, id::StatCancelled);
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(), QStringLiteral("Поиск прерван: числа ниже говорят только о том, что было найдено до "
                                           "остановки."));
    EXPECT_TRUE(findById<QLineEdit>(&dialog, id::StatDuplicates)->text().startsWith(QStringLiteral("Файлов: 0")));
}
