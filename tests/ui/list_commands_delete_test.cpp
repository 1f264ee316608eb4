/*
 * Tests the delete and duplicate-marking commands of a results list through the ListCommandsTest
 * fixture. The fixture provides a temporary tree, the settings, rows added with addRows, and
 * helpers for clicking, selecting and checking totals. Questions, progress windows and popup menus
 * run modally, so each test gives ModalScript a list of steps, each returning whether it acted;
 * answerBox builds a step that presses a named button and can record the box in a BoxSeen. Tests
 * switch useSystemDiskOperations and removeToRecycleBin to choose the path taken, and one replaces
 * the prompts with ScriptedPrompts. The trash test reruns the binary as a child with its own HOME.
 */
#include "engine/operations/file_operations_fixtures.h"
#include "list_commands_fixture.h"
#include "engine/operations/operation_texts.h"
#include "engine/results/marking.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QMenu>
#include <QProcess>
#include <QPushButton>

#include <memory>

namespace {

using namespace dwtest;

using DeleteCommand = ListCommandsTest;

// A box's text with its no-break spaces (which keep a size on one line) as plain ones.
QString plainSpaces(QString text) { return text.replace(QChar(0x00A0), QLatin1Char(' ')); }

// st_blocks counts 512-byte units whatever the filesystem's block size, so a 1-byte file on a
// filesystem with 4 KiB blocks typically gives 8 × 512 = 4096. lstat measures a link itself, not
// its target.
std::uint64_t allocatedBytes(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

TEST_F(DeleteCommand, OwnDeleteAsksYesOrNoAndItsCancelStops)
{
    settings.useSystemDiskOperations = false;  // RemoveToRecycleBin on does not matter then
    const Paths files = {tree.write("первый.txt", "1"), tree.write("второй.txt", "22"),
                         tree.write("третий.txt", "333")};
    // Three checked rows, then one unchecked row. select(3) picks that unchecked row, which after
    // the deletions sits at index 1.
    addRows(files);
    addRows({tree.write("чужой.txt", "x")}, false);
    select(3);
    // Taken before anything is deleted, because the question must quote the list's checked total.
    const std::uint64_t shown = rows().checkedSizeOnDisk();
    BoxSeen asked;
    {
        // Scoped so this script is gone before the second run builds its own.
        ModalScript script({answerBox("Нет", &asked)});
        click(id::DeleteButton);
    }
    EXPECT_EQ(asked.caption, "Удаление...");
    EXPECT_EQ(plainSpaces(asked.text), q("Выбранные объекты буду безвозвратно удалены!\n"
                                         "Вы действительно хотите удалить эти объекты (3 шт., " +
                                         dw::sizeInWords(shown) + ")?"))
        << "the size as the list's checked total shows it";
    EXPECT_TRUE(asked.text.contains(QChar(0x00A0))) << "a size never wraps between its number and its unit";
    EXPECT_EQ(asked.icon, QMessageBox::Question);
    // Unlike the folder chooser's boxes, these texts carry no '&'.
    EXPECT_EQ(asked.buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(rows().size(), 4u);

    // Cancel while the second file is shown: it goes, the third stays.
    auto cancelAtSecond = [] {
        QWidget* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QString::number(id::PumpedProgressDialog) && top->isVisible())
                window = top;
        // Returns false until the progress text names the second file, so the script waits; by
        // then the first file has already gone.
        if (!window || !dw::ui::findById<QLabel>(window, id::PumpedText)->text().contains("второй"))
            return false;
        dw::ui::findById<QPushButton>(window, id::Cancel)->click();
        return true;
    };
    // Yes to the question, then Cancel during the progress.
    ModalScript script({answerBox("Да"), cancelAtSecond});
    list().deleteChecked();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(exists(files[1]));
    EXPECT_TRUE(exists(files[2]));
    EXPECT_EQ(paths(), (Paths{files[2], tree.path("чужой.txt")}));
    EXPECT_EQ(list().selectedRowIndexes(), std::vector<std::size_t>{1}) << "it stays selected";
    expectTotals();
    EXPECT_TRUE(page.isEnabled()) << "the progress window gives the window back";
}

TEST_F(DeleteCommand, AFileWrittenWhileTheQuestionWaitsStaysAndIsNamed)
{
    settings.useSystemDiskOperations = false;
    const std::string written = tree.write("written.txt", "as searched");
    const std::string clean = tree.write("clean.txt", "goes");
    // The rewrite below keeps the size and must change the mtime; ageing the file first keeps the
    // new time apart from the one the search recorded.
    tree.age("written.txt", 7200);
    addRows({written, clean});
    // Answered yes after the file was written in place (same size, a new mtime).
    auto writeThenYes = [&, yes = answerBox("Да")] {
        // The rewrite happens only once a message box is the active modal window, that is, while
        // the question waits.
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return false;
        tree.write("written.txt", "AS SEARCHED");
        return yes();
    };
    BoxSeen told;
    ModalScript script({writeThenYes, answerBox("OK", &told)});
    list().deleteChecked();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(dwtest::readFile(written), "AS SEARCHED");
    EXPECT_FALSE(exists(clean));
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_TRUE(told.text.contains(QStringLiteral("Некоторые файлы не тронуты: они изменились после поиска.")))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(q("изменился после поиска, не тронут: " + written))) << told.text.toStdString();
    // Only the untouched file stays in the list.
    EXPECT_EQ(paths(), Paths{written});
}

TEST_F(DeleteCommand, TheSettingsAreReadWhenTheCommandRuns)
{
    // Stands in for the windows: it records what each prompt was asked and answers according to
    // answerYes.
    ScriptedPrompts prompts;
    list().setPrompts(&prompts);
    addRows({tree.write("a.txt", "a"), tree.write("b.txt", "b")});
    // First run: recycle bin off and the answer No, giving one permanent-delete question for two
    // rows and leaving both rows.
    settings.removeToRecycleBin = false;
    prompts.answerYes = false;
    list().deleteChecked();
    EXPECT_EQ(prompts.permanentCounts, std::vector<std::size_t>{2});
    EXPECT_EQ(rows().size(), 2u);

    // Changed between two calls, and the second deleteChecked follows the new values.
    settings.useSystemDiskOperations = false;
    settings.removeToRecycleBin = true;
    prompts.answerYes = true;
    // Measured before deleting: the report's freed size comes from allocated blocks, while the
    // question quotes the list's shown total.
    const std::uint64_t blocks = allocatedBytes(tree.path("a.txt")) + allocatedBytes(tree.path("b.txt"));
    const std::uint64_t shown = rows().checkedSizeOnDisk();
    list().deleteChecked();
    // With own operations, the recycle-bin setting still leads to the permanent question and never
    // to the trash one.
    EXPECT_EQ(prompts.permanentCounts, (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(prompts.confirmedBytes, (std::vector<std::uint64_t>{shown, shown}));
    EXPECT_EQ(prompts.finishedReports, std::vector<std::string>{"Удалено объектов: 2\n" + dw::freedText(blocks)})
        << "the declined delete tells nothing";
    EXPECT_TRUE(prompts.trashCounts.empty());
    EXPECT_TRUE(rows().empty() && !exists(tree.path("a.txt")));
    expectTotals();

    // The folder's row stays, its contents go; "Обновить" drops what vanished.
    addRows({tree.write("папка/sub/c.txt", "c"), tree.mkdir("папка")}, false);
    // Rows are c.txt and the folder, both unchecked; index 1 is the folder.
    select(1);
    list().command(id::CmdDeleteFolderContents)->trigger();
    EXPECT_EQ(prompts.permanentCounts.back(), 2u) << "sub, sub/c.txt";
    EXPECT_EQ(rows().size(), 1u);
    ::rmdir(tree.path("папка").c_str());
    click(id::RefreshButton);
    EXPECT_TRUE(rows().empty());
}

// GIO fixes the home Trash once per process, and a forked child cannot paint
// (Qt's drawing threads stay behind): the test runs itself again as a new
// process whose HOME is a temporary folder.
TEST_F(DeleteCommand, TheTrashTakesTheFilesAfterTheDesktopQuestion)
{
    // The parent branch starts the child and checks the result. XDG_DATA_HOME is removed so the
    // data folder falls back to HOME/.local/share.
    const char* const kChild = "DW_TEST_TRASH_CHILD";
    if (!qEnvironmentVariableIsSet(kChild)) {
        const std::string home = tree.mkdir("home");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), q(home));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QLatin1String(kChild), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The child runs only this test through --gtest_filter; its merged output appears in the
        // failure message.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        EXPECT_TRUE(exists(home + "/.local/share/Trash/files/a.txt"));
        return;
    }
    addRows({tree.write("a.txt", "a"), tree.write("folder/inner.txt", "i")});
    addRows({tree.write("kept.txt", "k")}, false);
    const std::uint64_t shown = rows().checkedSizeOnDisk();
    const std::uint64_t blocks = allocatedBytes(tree.path("a.txt")) + allocatedBytes(tree.path("folder/inner.txt"));
    BoxSeen asked;
    {
        // Cancel on the desktop question leaves all three rows.
        ModalScript script({answerBox("Отмена", &asked)});
        list().deleteChecked();
    }
    EXPECT_EQ(plainSpaces(asked.text), q("Переместить в корзину 2 объекта (" + dw::sizeInWords(shown) + ")?"));
    EXPECT_EQ(rows().size(), 3u);
    BoxSeen told;
    ModalScript script({answerBox("Переместить в корзину"), answerBox("OK", &told)});
    list().deleteChecked();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(told.icon, QMessageBox::Information);
    // Nothing is freed yet because the files sit in the trash; the size quoted is their allocated
    // blocks, not the list's shown total.
    EXPECT_EQ(plainSpaces(told.text), q("Перемещено в корзину объектов: 2\nОсвобождено: 0 байт\nМесто (" + dw::sizeInWords(blocks) +
                           ") освободится, когда корзина будет очищена."));
    const std::string trash = qgetenv("HOME").toStdString() + "/.local/share/Trash/files/";
    EXPECT_TRUE(exists(trash + "a.txt") && exists(trash + "inner.txt"));
    EXPECT_EQ(paths(), Paths{tree.path("kept.txt")});
}

class DuplicatesCommand : public ListCommandsTest {
protected:
    // Rows in this fixture are duplicates; the third addRows argument puts rows into the same
    // group, as the tests below use it.
    DuplicatesCommand() : ListCommandsTest(dw::ResultKind::Duplicates) {}
};

TEST_F(DuplicatesCommand, AKeptFolderNamedThroughALinkKeepsItsCopy)
{
    // Rows carry the real paths the search resolved; the settings name the folder through a link.
    const std::string kept = tree.write("reference/deep/photo.jpg", "same");
    const std::string other = tree.write("b.jpg", "same");
    // The settings name the kept folder through "alias", while the row holds the real "reference"
    // path.
    ASSERT_EQ(::symlink(tree.path("reference").c_str(), tree.path("alias").c_str()), 0);
    settings.keepInDirs = {tree.path("alias") + "/"};
    addRows({other, kept}, false, 1);
    // Under the Shortest rule "b.jpg" would otherwise be kept; the copy in the kept folder wins
    // instead.
    list().markCopies(dw::KeepRule::Shortest);
    std::vector<bool> marks;
    for (const dw::ResultRow& row : rows().rows())
        marks.push_back(row.checked);
    EXPECT_EQ(marks, (std::vector<bool>{true, false})) << "the copy in the kept folder stays unmarked";
}

TEST_F(DuplicatesCommand, MarkCopiesKeepsOneOfEachAndDeletingEveryCopyAsksFirst)
{
    // Group 1 holds three unchecked copies and group 2 two checked ones.
    addRows({tree.write("1/a", "same"), tree.write("2/a", "same"), tree.write("3/a", "same")},
            false, 1);
    addRows({tree.write("1/b", "other"), tree.write("2/b", "other")}, true, 2);
    // The button offers the four choices of the copy to keep.
    QStringList offered;
    // Acts only once a popup menu is active, records its entries and triggers the first one.
    auto chooseFirst = [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction* action : menu->actions())
            offered << action->text();
        menu->actions().constFirst()->trigger();
        menu->hide();
        return true;
    };
    {
        ModalScript script({chooseFirst});
        click(id::MarkCopiesButton);
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(offered, (QStringList{"Оставить первый в списке", "Оставить самый старый",
                                    "Оставить самый новый", "Оставить с самым коротким путём"}));
    // The context menu offers the same four under "Отметить".
    select(0);
    std::unique_ptr<QMenu> context(list().createContextMenu(nullptr));
    QMenu* markMenu = nullptr;
    for (QAction* action : context->actions())
        if (action->menu() && action->text() == "Отметить")
            markMenu = action->menu();
    ASSERT_NE(markMenu, nullptr);
    QAction* copies = list().command(id::CmdMarkCopies);
    EXPECT_TRUE(markMenu->actions().contains(copies));
    EXPECT_EQ(copies->menu(), list().markCopiesMenu());
    std::vector<bool> marks;
    for (const dw::ResultRow& row : rows().rows())
        marks.push_back(row.checked);
    // Marking resets each group: the first copy is left unmarked and every other copy marked, so
    // the checked "1/b" becomes unmarked.
    EXPECT_EQ(marks, (std::vector<bool>{false, true, true, false, true}));
    expectTotals();

    // markAll checks every copy of both groups, which brings the extra question; No leaves all
    // five rows and files.
    list().markAll();
    BoxSeen asked;
    ModalScript script({answerBox("Нет", &asked)});
    list().deleteChecked();
    EXPECT_EQ(asked.text, "Будут удалены все копии некоторых файлов. Продолжить?");
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_TRUE(exists(tree.path("1/a")));
}

TEST_F(DuplicatesCommand, AKeptCopyRewrittenWhileTheQuestionWaitsKeepsTheMarkedOneAndSaysSo)
{
    settings.useSystemDiskOperations = false;
    const std::string kept = tree.write("1/a", "same bytes");
    const std::string marked = tree.write("2/a", "same bytes");
    // One group: the kept copy unchecked and the copy to delete checked.
    addRows({kept}, false, 1);
    addRows({marked}, true, 1);
    // Answered yes after the kept copy changed in place (same size, a new mtime).
    auto rewriteThenYes = [&, yes = answerBox("Да")] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return false;
        // The kept copy changes while the question waits, so after Yes the marked copy is spared
        // and the warning names it.
        tree.write("1/a", "SAME BYTES");
        tree.age("1/a", 7200);
        return yes();
    };
    BoxSeen told;
    ModalScript script({rewriteThenYes, answerBox("OK", &told)});
    list().deleteChecked();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(dwtest::readFile(marked), "same bytes");
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_TRUE(told.text.contains(q("изменился после поиска, не тронут: " + marked))) << told.text.toStdString();
    // Both rows stay in the list.
    EXPECT_EQ(rows().size(), 2u);
}

}  // namespace
