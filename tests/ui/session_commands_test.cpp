// Loading a session through the main window: damaged files, the whole lists
// they still hold, where the file dialogs open, the file named at start-up.
#include "support/temp_tree.h"
#include "ui/modal_answer.h"
#include "ui/app/main_dialog.h"
#include "ui/app/session_commands.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_model.h"
#include "ui/results/results_page.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace dw::ui;
using dwtest::whenModal;

namespace {

// Encodes `v` as four bytes, lowest byte first: u32(4) gives 04 00 00 00.
std::string u32(std::uint32_t v)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return bytes;
}

// A list block of whole records for `paths`.
std::string block(const std::vector<std::string>& paths)
{
    std::string bytes = u32(static_cast<std::uint32_t>(paths.size()));
    for (const std::string& path : paths)
        bytes += std::string(1, static_cast<char>(path.size())) + path + u32(4) + '\x20' + u32(0xFFFFFF);
    return bytes;
}


class SessionLoad : public ::testing::Test {
protected:
    SessionLoad()
    {
        // Errors are collected into `errors` instead of being shown, so tests can compare the
        // exact texts.
        window.sessions()->setErrorReporter([this](const QString& text) { errors << text; });
        // Four lists with rows of their own, so that any change shows.
        for (dw::ResultKind kind : {dw::ResultKind::Duplicates, dw::ResultKind::BySize,
                                    dw::ResultKind::ByMask, dw::ResultKind::Old}) {
            dw::ResultList rows(kind);
            rows.addRow(tree.write("before/" + std::to_string(static_cast<int>(kind)), "b"),
                        dw::attr::Archive, 1, 0, 0);
            // The rows are moved out of the local list into each page's model, so each list starts
            // with one row of its own under "before/".
            model(kind)->appendRows(rows.takeAllRows());
        }
    }
    ResultsModel* model(dw::ResultKind kind) { return window.page(kind)->list()->resultsModel(); }
    std::vector<std::string> paths(dw::ResultKind kind)
    {
        std::vector<std::string> result;
        for (const dw::ResultRow& row : model(kind)->list().rows())
            result.push_back(row.path);
        return result;
    }
    // The seed file for a kind is named after the enum's numeric value, as in the constructor.
    std::string before(dw::ResultKind kind) { return tree.path("before/" + std::to_string(static_cast<int>(kind))); }
    bool load(const std::string& bytes)
    {
        // Every call writes the same file name, so each load replaces the previous bytes.
        const std::string file = tree.write("made.dwx", bytes);
        QSignalSpy done(window.sessions(), &SessionCommands::finished);
        window.sessions()->loadFile(QString::fromStdString(file));
        // finished may already have been emitted during loadFile(); the count is checked first so
        // that the wait does not sit waiting for a second signal.
        return done.count() == 1 || done.wait(10000);
    }

    dwtest::TempTree tree;
    MainDialog window;
    QStringList errors;
};

TEST_F(SessionLoad, ADamagedFileLeavesEveryListAsItWas)
{
    const std::string one = tree.write("s/one", "1");
    // Cut inside the first block, and inside the first count.
    for (const std::string& bytes : {block({one, one}).substr(0, 12), std::string("\x02\x00", 2)}) {
        errors.clear();
        ASSERT_TRUE(load(bytes));
        EXPECT_EQ(errors, QStringList{"Файл результатов повреждён."});
        for (dw::ResultKind kind : dw::kSessionOrder)
            EXPECT_EQ(paths(kind), std::vector<std::string>{before(kind)});
        // The window is enabled again once the failed load has finished.
        EXPECT_TRUE(window.isEnabled());
    }
    // A file that cannot be opened changes nothing either.
    errors.clear();
    QSignalSpy done(window.sessions(), &SessionCommands::finished);
    window.sessions()->loadFile(QString::fromStdString(tree.path("missing.dwx")));
    ASSERT_TRUE(done.count() == 1 || done.wait(10000));
    // The error for a missing file gives the path on a second line.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Файл результатов не найден:\n") +
                                  QString::fromStdString(tree.path("missing.dwx"))});
    EXPECT_EQ(paths(dw::ResultKind::Duplicates), std::vector<std::string>{before(dw::ResultKind::Duplicates)});
    // Nor does one that exists but cannot be read: a FIFO (never waited
    // on), a folder, a file without permission. It is said to be unreadable.
    const std::string locked = tree.write("locked.dwx", block({one, one}));
    ::chmod(locked.c_str(), 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe.dwx").c_str(), 0600), 0);
    std::vector<std::string> unreadable = {tree.path("pipe.dwx"), tree.mkdir("folder.dwx")};
    // Permission bits do not stop root from reading, so the locked file is only expected to fail
    // for an ordinary user.
    if (!dwtest::TempTree::runningAsRoot())
        unreadable.push_back(locked);
    for (const std::string& file : unreadable) {
        errors.clear();
        QSignalSpy again(window.sessions(), &SessionCommands::finished);
        window.sessions()->loadFile(QString::fromStdString(file));
        ASSERT_TRUE(again.count() == 1 || again.wait(10000)) << file;
        EXPECT_EQ(errors, QStringList{"Не удалось прочитать файл результатов."}) << file;
        EXPECT_EQ(paths(dw::ResultKind::Duplicates), std::vector<std::string>{before(dw::ResultKind::Duplicates)});
    }
}

TEST_F(SessionLoad, TheListsReadWholeBeforeTheDamageAreOfferedAndEnterKeepsTheCurrentOnes)
{
    const std::string one = tree.write("s/one", "1"), two = tree.write("s/two", "2");
    // Duplicates whole, by size empty (kept either way), by mask cut short.
    const std::string bytes = block({one, two}) + u32(0) + block({one, two}).substr(0, 14);
    QString asked, defaultButton;
    QStringList buttons;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text() + "\n" + box->informativeText();
        defaultButton = box->defaultButton()->text();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Return presses the default button, "Оставить текущие", so every list keeps its seed row.
        QTest::keyClick(box, Qt::Key_Return);
    });
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(asked, "Файл результатов повреждён.\nДо места повреждения целиком прочитаны списки: "
                     "«Одинаковые».\nЗагрузить их вместо текущих?");
    EXPECT_EQ(defaultButton, "Оставить текущие");
    EXPECT_EQ(buttons, (QStringList{"Загрузить", "Оставить текущие"}));
    EXPECT_TRUE(errors.isEmpty()) << "the question says it all";
    for (dw::ResultKind kind : dw::kSessionOrder)
        EXPECT_EQ(paths(kind), std::vector<std::string>{before(kind)});

    // This time the answer clicks "Загрузить", so only the duplicates list is replaced and the
    // others keep their rows.
    whenModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Загрузить")
                button->click();
    });
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(paths(dw::ResultKind::Duplicates), (std::vector<std::string>{one, two}));
    for (dw::ResultKind kind : {dw::ResultKind::BySize, dw::ResultKind::ByMask, dw::ResultKind::Old})
        EXPECT_EQ(paths(kind), std::vector<std::string>{before(kind)});
}

TEST_F(SessionLoad, TheRowsOfALoadedSessionShowTodaysColours)
{
    // Of the size the records say: no row is marked as changed since.
    const std::string one = tree.write("c/one", "1234"), two = tree.write("c/two", "1234"),
                      other = tree.write("c/other", "abcd");
    dw::ListAppearance today;
    today.bkColor = 0xD0F0F0;
    today.duplicatesColor = 0x305070;
    today.archiveColor = 0x006000;
    window.sessions()->setAppearance(today);
    // Saved on a day of white rows: one duplicate group and a size row.
    ASSERT_TRUE(load(block({one, two}) + block({other}) + u32(0) + u32(0)));
    ASSERT_EQ(paths(dw::ResultKind::Duplicates), (std::vector<std::string>{one, two}));
    for (std::size_t i = 0; i < 2; ++i) {
        // The row colours come from the appearance set before loading, not from the file.
        EXPECT_EQ(model(dw::ResultKind::Duplicates)->list().row(i).backColour, today.duplicatesColor) << i;
        EXPECT_EQ(model(dw::ResultKind::Duplicates)->list().row(i).textColour, today.archiveColor) << i;
    }
    ASSERT_EQ(paths(dw::ResultKind::BySize), std::vector<std::string>{other});
    EXPECT_EQ(model(dw::ResultKind::BySize)->list().row(0).backColour, today.bkColor);
}

TEST_F(SessionLoad, FileDialogsStartAtHomeThenWhereTheLastFileWas)
{
    const std::string one = tree.write("s/one", "1");
    const std::string saved = tree.write("elsewhere/saved.dwx", block({one}) + u32(0) + u32(0) + u32(0));
    QString firstFolder, secondFolder;
    QSignalSpy done(window.sessions(), &SessionCommands::finished);
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        if (firstFolder.isEmpty())  // a repeated answer sees the folder it chose
            firstFolder = dialog->directory().absolutePath();
        // Typed as a user would: selectFile() leaves a focused name field alone.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(saved));
        // accept is invoked by name so that the dialog handles the typed file name the way it does
        // for a user.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.sessions()->load();
    ASSERT_TRUE(done.count() == 1 || done.wait(10000));
    EXPECT_EQ(paths(dw::ResultKind::Duplicates), std::vector<std::string>{one});

    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        secondFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    window.sessions()->save();
    // The first dialog opens at home; the save dialog then opens in the folder of the session just
    // loaded.
    EXPECT_EQ(firstFolder, QDir::homePath());
    EXPECT_EQ(secondFolder, QString::fromStdString(tree.path("elsewhere")));
}

TEST(SessionArguments, TheFirstFileNamedOnTheCommandLineIsTheSession)
{
    const QString here = QDir::currentPath();
    // With no file argument the result is an empty string.
    EXPECT_EQ(SessionCommands::fileFromArguments({"diskwright"}), QString());
    // A relative name is made absolute against the current folder.
    EXPECT_EQ(SessionCommands::fileFromArguments({"diskwright", "found.dwx"}), here + "/found.dwx");
    // After "--", a name starting with a dash is taken as a file.
    EXPECT_EQ(SessionCommands::fileFromArguments({"diskwright", "--", "-odd.dwx"}), here + "/-odd.dwx");
    // Only the first file counts, and a space in its name is kept.
    EXPECT_EQ(SessionCommands::fileFromArguments({"diskwright", "/tmp/a b.dwx", "/tmp/c.dwx"}),
              "/tmp/a b.dwx");
    // A file URL becomes a local path, with its percent escapes turned back into UTF-8 characters.
    EXPECT_EQ(SessionCommands::fileFromArguments({"diskwright", "file:///tmp/%D1%84.dwx"}),
              QString::fromUtf8("/tmp/ф.dwx"));
}

}  // namespace
