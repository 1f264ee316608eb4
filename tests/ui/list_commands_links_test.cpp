// The duplicates page's link buttons on real files: the question, the act,
// the report, linked rows and the totals.

#include "engine/operations/file_operations_fixtures.h"
#include "engine/texts.h"
#include "list_commands_fixture.h"
#include "platform/data_sharing.h"
#include "platform/safe_path.h"
#include "ui/controls/ui_texts.h"
#include "ui/screenshots.h"

#include <QMenu>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace dwtest;

// lstat reads the path itself, not a link's target; a failed call fails the test and yields 0 from
// the zeroed struct. Two paths with one inode are hard links to one file.
ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// A step: reads the open message box and clicks its only button.
ModalScript::Step acceptReport(BoxSeen* seen)
{
    // Waits for a box with exactly one button, so the two-button question is never taken for the
    // report; the buttons field is left empty.
    return [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->buttons().size() != 1)
            return false;
        *seen = {box->windowTitle(), box->text(), box->icon(), {}};
        box->buttons().front()->click();
        return true;
    };
}

class LinkCommands : public ListCommandsTest {
protected:
    LinkCommands() : ListCommandsTest(dw::ResultKind::Duplicates) {}

    // Null when the page has no such button, which the first test asserts against.
    QPushButton* button(int buttonId) { return dw::ui::findById<QPushButton>(&page, buttonId); }

    // Two groups, each with its first file kept and its copies marked.
    void addGroups()
    {
        // Each copy holds the same bytes as the file it copies, so each group is a true duplicate
        // set.
        kept = {tree.write("a/photo.jpg", std::string(20000, 'p')), tree.write("a/notes.txt", "notes")};
        copies = {tree.write("b/photo.jpg", std::string(20000, 'p')), tree.write("c/photo.jpg", std::string(20000, 'p')),
                  tree.write("b/notes.txt", "notes")};
        // Rows come out as 0 the kept photo, 1 and 2 its copies, 3 the kept notes, 4 its copy;
        // only the copies are checked.
        addRows({kept[0]}, false, 1);
        addRows({copies[0], copies[1]}, true, 1);
        addRows({kept[1]}, false, 2);
        addRows({copies[2]}, true, 2);
    }

    Paths kept, copies;
};

TEST_F(LinkCommands, TheButtonsSayWhyTheyAreOffUntilCopiesAreMarked)
{
    page.show();
    ASSERT_NE(button(id::HardLinkButton), nullptr);
    ASSERT_NE(button(id::ShareDataButton), nullptr);
    EXPECT_EQ(button(id::HardLinkButton)->text(), "Заменить жёсткими ссылками");
    EXPECT_EQ(button(id::ShareDataButton)->text(), "Объединить данные");
    EXPECT_FALSE(button(id::HardLinkButton)->isEnabled());
    // With no rows the button is off, and its tooltip says why.
    EXPECT_EQ(button(id::HardLinkButton)->toolTip(), QString::fromUtf8(dw::ui::text::NothingToLinkTip));

    addGroups();
    EXPECT_TRUE(button(id::HardLinkButton)->isEnabled());
    EXPECT_EQ(button(id::HardLinkButton)->toolTip(), QString::fromUtf8(dw::ui::text::HardLinkTip));
    // Shared data follows what the files' file system can do, probed.
    dw::platform::UniqueFd probe(::open(copies[0].c_str(), O_RDONLY | O_CLOEXEC));
    // The expected state of the share button is probed on the copies' own file system, so the
    // check holds on file systems with or without data sharing.
    const bool canShare = dw::platform::supportsDataSharing(probe.get());
    EXPECT_EQ(button(id::ShareDataButton)->isEnabled(), canShare);
    EXPECT_EQ(button(id::ShareDataButton)->toolTip(),
              QString::fromUtf8(canShare ? dw::ui::text::ShareDataTip : dw::ui::text::NoSharedDataTip));

    // The row's context menu offers both, before the delete.
    select(1);
    // The menu is created without a parent, so this test owns and deletes it.
    std::unique_ptr<QMenu> context(list().createContextMenu(nullptr));
    const QList<QAction*> offered = context->actions();
    const auto at = [&](int commandId) { return offered.indexOf(list().command(commandId)); };
    EXPECT_GE(at(id::CmdHardLink), 0);
    EXPECT_EQ(at(id::CmdShareData), at(id::CmdHardLink) + 1);
    EXPECT_EQ(at(id::CmdDelete), at(id::CmdShareData) + 1);

    // Every row of every group marked: nothing can stay, so nothing is offered.
    list().markAll();
    // Checking every row of every group would leave no file to link to, so the button turns off.
    EXPECT_FALSE(button(id::HardLinkButton)->isEnabled());
}

TEST_F(LinkCommands, HardLinksAskWithCountAndBytesThenLinkAndReport)
{
    addGroups();
    // A fixed size keeps the screenshots the same from run to run.
    page.resize(900, 420);
    page.show();
    BoxSeen asked;
    {
        // The question while it is open, for a person to look at.
        auto shoot = [this] {
            // Returns false until the question is up, then saves the page and the box; the next
            // step cancels it.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return false;
            page.grab().save(screenshotPath(QStringLiteral("duplicates_link_buttons.png")));
            box->grab().save(screenshotPath(QStringLiteral("hard_link_question.png")));
            return true;
        };
        ModalScript script({shoot, answerBox("Отмена", &asked)});
        click(id::HardLinkButton);
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(asked.caption, "Заменить жёсткими ссылками");
    // Three: the two photo copies and the notes copy.
    EXPECT_TRUE(asked.text.startsWith("Заменить 3 файла жёсткими ссылками на оставляемые копии?")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("правка через одно имя видна во всех")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("Освободится: ")) << asked.text.toStdString();
    EXPECT_EQ(asked.buttons, (QStringList{"Заменить", "Отмена"}));
    // Cancel changed nothing on disk.
    EXPECT_NE(inodeOf(kept[0]), inodeOf(copies[0]));

    BoxSeen report;
    ModalScript script({answerBox("Заменить"), acceptReport(&report)});
    click(id::HardLinkButton);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(report.text.startsWith("Заменено жёсткими ссылками: 3. Освобождено: ")) << report.text.toStdString();
    // Each copy now has the inode of its group's kept file.
    EXPECT_EQ(inodeOf(kept[0]), inodeOf(copies[0]));
    EXPECT_EQ(inodeOf(kept[0]), inodeOf(copies[1]));
    EXPECT_EQ(inodeOf(kept[1]), inodeOf(copies[2]));
    // The rows stay, drawn as linked, with their totals.
    ASSERT_EQ(rows().size(), 5u);
    auto* model = list().resultsModel();
    // These are the copies' rows, in addGroups order.
    for (int row : {1, 2, 4}) {
        EXPECT_TRUE(model->data(model->index(row, 0), Qt::FontRole).value<QFont>().italic()) << row;
        // What the row now is comes first, above the time the keep rules compare.
        EXPECT_TRUE(model->data(model->index(row, 0), Qt::ToolTipRole)
                        .toString()
                        .startsWith(QString::fromUtf8(dw::ui::text::HardLinkRowTip) + QLatin1Char('\n')))
            << row;
        // Linked rows are unchecked, which is why the checked count is zero and the button turns
        // off.
        EXPECT_FALSE(rows().row(static_cast<std::size_t>(row)).checked);
    }
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(rows().checkedCount(), 0u);
    expectTotals();
    EXPECT_FALSE(button(id::HardLinkButton)->isEnabled());
}

TEST_F(LinkCommands, ACopyChangedBeforeTheActIsNamedInTheReportAndKept)
{
    addGroups();
    // The last copy no longer matches its kept file after the search found it.
    replaceFile(copies[2], "NOTES");
    BoxSeen report;
    ModalScript script({answerBox("Заменить"), acceptReport(&report)});
    // Called directly; the same question and report come up as from the button.
    list().hardLinkChecked();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(report.text.contains(QString::fromUtf8(dw::text::ChangedSinceSearch) + q(copies[2])))
        << report.text.toStdString();
    // The changed copy is not linked, and its row stays checked.
    EXPECT_EQ(readFile(copies[2]), "NOTES");
    EXPECT_TRUE(rows().row(4).checked);
}

TEST_F(LinkCommands, SharedDataOnBtrfsKeepsEachFileAndReportsWhatItFreed)
{
    tree.mkdir("mnt");
    std::string why;
    // Mounts a btrfs image, or leaves `why` saying why it could not.
    auto mount = ScopedMount::btrfs(tree.path("image.btrfs"), tree.path("mnt"), why);
    if (!mount)
        GTEST_SKIP() << why;
    const Paths files = {tree.write("mnt/kept.bin", std::string(200000, 's')),
                         tree.write("mnt/copy.bin", std::string(200000, 's'))};
    addRows({files[0]}, false, 1);
    addRows({files[1]}, true, 1);
    // The tooltip explains a disabled button.
    ASSERT_TRUE(button(id::ShareDataButton)->isEnabled()) << button(id::ShareDataButton)->toolTip().toStdString();
    // Shared data keeps each file its own inode, unlike a hard link.
    const ino_t inode = inodeOf(files[1]);

    BoxSeen asked, report;
    ModalScript script({answerBox("Объединить", &asked), acceptReport(&report)});
    click(id::ShareDataButton);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(asked.text.startsWith("Объединить данные 1 файл с оставляемыми копиями?")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("правка одного файла другие не затронет")) << asked.text.toStdString();
    EXPECT_TRUE(report.text.startsWith("Объединены данные файлов: 1. Освобождено: ")) << report.text.toStdString();
    // Sharing the 200000 bytes must free something.
    EXPECT_FALSE(report.text.contains("Освобождено: 0.")) << report.text.toStdString();
    EXPECT_EQ(inodeOf(files[1]), inode);
    EXPECT_EQ(readFile(files[1]), std::string(200000, 's'));
    auto* model = list().resultsModel();
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::ToolTipRole)
                    .toString()
                    .startsWith(QString::fromUtf8(dw::ui::text::SharedDataRowTip) + QLatin1Char('\n')));
    expectTotals();
    page.close();
    // The list is emptied before the mount is taken down at the end of the test.
    list().resultsModel()->changeRows([](dw::ResultList& rows) { rows.deleteAllRows(); });
}

}  // namespace
