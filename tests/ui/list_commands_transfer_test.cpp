/*
 * Runs the list's copy, move and compress commands on real files and checks the disk, the rows
 * left, the reports and the totals. Copy goes through the real folder chooser and conflict box,
 * answered by a ModalScript. Move takes its folder and conflict answers from ScriptedPrompts, with
 * no windows. Compression is tried on a btrfs mount made from an image and on a tmpfs that cannot
 * compress; when either mount is not allowed, its test is skipped.
 */
#include "engine/operations/file_operations_fixtures.h"
#include "list_commands_fixture.h"
#include "ui/search/progress_dialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

using namespace dwtest;

using TransferCommand = ListCommandsTest;

TEST_F(TransferCommand, CopyAsksForTheFolderAndAboutAnExistingTarget)
{
    // An existing a.txt in the target makes copying a.txt a conflict.
    const std::string target = tree.mkdir("куда");
    tree.write("куда/a.txt", "old");
    addRows({tree.write("a.txt", "new"), tree.write("b.txt", "b")});
    BoxSeen asked;
    // First fill the chooser with the target and press OK, then skip the one conflict.
    ModalScript script({onDialog(id::FolderChooserDialog,
                                 [&](QWidget* chooser) {
                                     dw::ui::findById<QComboBox>(chooser, id::FolderCombo)
                                         ->setEditText(q(target));
                                     dw::ui::findById<QPushButton>(chooser, id::Ok)->click();
                                 }),
                        answerBox("Пропустить", &asked)});
    click(id::CopyButton);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(asked.caption, "Копирование...");
    EXPECT_EQ(asked.text, q("Объект «" + target + "/a.txt» уже существует.\nЗаменить его?"));
    EXPECT_EQ(asked.buttons, (QStringList{"Заменить", "Заменить все", "Отмена", "Пропустить",
                                          "Пропустить все"}));
    // Skipped: the old a.txt stays, while b.txt is copied anyway.
    EXPECT_EQ(readFile(target + "/a.txt"), "old");
    EXPECT_EQ(readFile(target + "/b.txt"), "b");
    EXPECT_EQ(rows().size(), 2u);
    // The chosen folder becomes the first recent one, with a trailing slash.
    EXPECT_EQ(folders.readString("Recent Dirs", "Dir0", ""), target + "/");
}

TEST_F(TransferCommand, MoveReplacesWhenToldAndDropsTheMovedRows)
{
    ScriptedPrompts prompts;
    list().setPrompts(&prompts);
    const std::string target = tree.mkdir("куда");
    tree.write("куда/a.txt", "old");
    addRows({tree.write("a.txt", "new")});
    // Unchecked, so it is not moved.
    addRows({tree.write("stays.txt", "s")}, false);
    prompts.folder = target;
    // The one conflict, a.txt, is answered Replace.
    prompts.replaceAnswers = {dw::OperationPrompts::Conflict::Replace};
    click(id::MoveButton);
    EXPECT_EQ(readFile(target + "/a.txt"), "new");
    EXPECT_EQ(paths(), Paths{tree.path("stays.txt")});
    EXPECT_EQ(prompts.finishedReports, std::vector<std::string>{"Перемещено объектов: 1\nОсвобождено: 0 байт"})
        << "a rename within one file system frees nothing";
    expectTotals();
}

TEST_F(TransferCommand, CompressionOnTheWorkerWritesItsResultsBack)
{
    tree.mkdir("btrfs");
    std::string why;
    auto mounted = ScopedMount::btrfs(tree.path("btrfs.img"), tree.path("btrfs"), why);
    if (!mounted)
        GTEST_SKIP() << why;
    // Half a megabyte of one repeated byte on the btrfs mount; the second file lies outside it.
    const std::string big = tree.write("btrfs/big.txt", std::string(512 * 1024, 'z'));
    addRows({big, tree.write("elsewhere.txt", std::string(8192, 'y'))});

    // With a progress window the work runs on a worker, and the page stays disabled until it ends.
    dw::ui::ProgressDialog window(&page);
    list().setProgressWindow(&window);
    QSignalSpy finished(&list(), &dw::ui::ResultsListCtrl::compressionFinished);
    BoxSeen told;
    ModalScript script({answerBox("OK", &told)});
    click(id::CompressButton);
    EXPECT_FALSE(page.isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(told.text.startsWith("Сжато файлов: 1.\nНе сжато файлов: 1 — ")) << told.text.toStdString();
    // The signal's argument is the count compressed: 1.
    EXPECT_EQ(finished.front().front().value<std::size_t>(), 1u);
    EXPECT_TRUE(page.isEnabled());
    auto colour = [&](int row) {
        return list().resultsModel()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
    };
    // Blue text marks the compressed row.
    EXPECT_EQ(colour(0), QColor(0, 0, 255));
    EXPECT_NE(colour(1), QColor(0, 0, 255)) << "its file system cannot compress";
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    // st_blocks counts 512-byte units, so the row's size on disk was read back from the file
    // system.
    EXPECT_EQ(rows().row(0).sizeOnDisk, static_cast<std::uint64_t>(st.st_blocks) * 512);
    expectTotals();

    // Without the shared window the work runs here, behind a pumped one.
    list().setProgressWindow(nullptr);
    // Runs to the end before returning, so the second signal is already there without waiting.
    list().compressChecked();
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.back().front().value<std::size_t>(), 0u) << "already compressed";
}

TEST_F(TransferCommand, CompressingWhereTheFileSystemCannotSaysSo)
{
    tree.mkdir("plain");
    auto mounted = ScopedMount::tmpfs(tree.path("plain"), TempTree::userUid());
    if (!mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    addRows({tree.write("plain/a.txt", std::string(8192, 'a')), tree.write("plain/b.txt", std::string(8192, 'b')),
             tree.write("plain/gone.txt", "g")});
    // The file is deleted after the search, so the report below counts 2 files not compressed, not
    // 3.
    ASSERT_EQ(::unlink(tree.path("plain/gone.txt").c_str()), 0);  // gone since the search: not worth a word
    BoxSeen told;
    {
        ModalScript script({answerBox("OK", &told)});
        click(id::CompressButton);
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_EQ(told.text, "Сжато файлов: 0.\nНе сжато файлов: 2 — их файловая система не поддерживает сжатие "
                         "(сжимать файлы умеет btrfs).");

    // Nothing checked, or only a file that is gone: nothing to say.
    ScriptedPrompts prompts;
    list().setPrompts(&prompts);
    // Nothing is checked, so there is no report.
    click(id::ClearAllButton);
    list().compressChecked();
    EXPECT_TRUE(prompts.finishedReports.empty());
    select(2);
    // Only the deleted file is checked: still no report.
    click(id::MarkButton);
    ASSERT_EQ(rows().checkedCount(), 1u);
    ASSERT_EQ(rows().row(2).path, tree.path("plain/gone.txt"));
    list().compressChecked();
    EXPECT_TRUE(prompts.finishedReports.empty());
}

}  // namespace
