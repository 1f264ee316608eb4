/*
 * Drives the tool pages through their widgets, with injected fakes. The temporary-files page gets
 * an environment pointing into a TempTree, a rules callback and YesPrompts, then is checked for
 * its rows, its size counting, deleting only the checked rows and its column layout. The
 * installed-programs page gets application folders and a ScriptedLookup that supplies uninstall
 * commands and package plans, and every question it asks is recorded and answered by a callback.
 * The recycle-bin cleaner and the system-info page are checked against files written into the tree
 * and against statvfs. Each test sets its collaborators through setters before show() or
 * refresh(), then clicks buttons found by id.
 */
#include "engine/results/result_list.h"
#include "engine/tools/drive_info.h"
#include "support/temp_tree.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/tools/installed_programs_page.h"
#include "ui/tools/recycle_bin_cleaner.h"
#include "ui/tools/system_info_page.h"
#include "ui/tools/temp_files_page.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <optional>

using dwtest::exists;
using dwtest::TempTree;
using namespace dw::ui;

namespace {

// Two days in seconds, used to age files so they count as old.
constexpr std::int64_t kTwoDays = 2 * 24 * 60 * 60;
// Files made now cannot have an old change time: the page's clock runs a
// day and an hour ahead, and a fresh file is one written then.
constexpr std::int64_t kLater = 25 * 60 * 60;

// The page's folders inside the tree, the system's temporary folders included.
dw::CleanupEnvironment environmentIn(const TempTree& tree)
{
    dw::CleanupEnvironment environment;
    environment.home = tree.path("home");
    environment.cacheHome = tree.path("cache");
    environment.dataHome = tree.path("data");
    // tmpdir, temp and tmp all name one tree folder, and the temporary row is expected to list it
    // only once, followed by system-tmp.
    environment.tmpdir = environment.temp = environment.tmp = tree.path("tmp");
    environment.systemTemp = {tree.path("system-tmp")};
    return environment;
}

// Says yes to the delete and counts what it was asked.
class YesPrompts final : public dw::OperationPrompts {
public:
    // Records the item count and agrees. The byte total is ignored.
    bool confirmPermanentDelete(std::size_t count, std::uint64_t) override
    {
        counts.push_back(count);
        return true;
    }
    bool confirmMoveToTrash(std::size_t count, std::uint64_t) override
    {
        counts.push_back(count);
        return true;
    }
    // The remaining questions all decline or cancel, so any path reaching them stops there.
    bool confirmDeleteAllCopies() override { return false; }
    NoTrash askDeleteWithoutTrash(const std::string&) override { return NoTrash::Cancel; }
    Conflict askReplace(const std::string&, const std::string&) override { return Conflict::Cancel; }
    std::optional<std::string> chooseFolder(Transfer) override { return std::nullopt; }
    // Hands the page a Progress owned by this object, so it lives only as long as the prompts do.
    dw::Progress& progress() override { return progress_; }

    std::vector<std::size_t> counts;

private:
    dw::Progress progress_;
};

// The page collects only the running account's files; the tree's go to it.
void ownByMe(const std::string& path) { (void)::lchown(path.c_str(), ::geteuid(), ::getegid()); }

std::string writeOld(TempTree& tree, const std::string& relative)
{
    // Written, given to the running account, then aged by two days, so that the file passes both
    // the owner and the age rule.
    const std::string path = tree.write(relative, "old data");
    ownByMe(path);
    tree.age(relative, kTwoDays);
    return path;
}

// Linear search by displayed name. It returns -1 when no row has the name, which tests use to
// assert that a row is absent.
int rowOf(const TempFilesPage& page, const std::string& name)
{
    for (std::size_t i = 0; i < page.rows().size(); ++i)
        if (page.rows()[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Fake origin lookup that returns a fixed command for each desktop entry id and, for chosen
// command endings, a package removal plan.
class ScriptedLookup final : public dw::OriginLookup {
public:
    explicit ScriptedLookup(std::map<std::string, dw::CommandLine> commands) : commands_(std::move(commands)) {}
    std::vector<dw::CommandLine> uninstallCommands(const std::vector<dw::platform::DesktopEntry>& entries) override
    {
        std::vector<dw::CommandLine> result;
        // Returns one command per entry, in entry order. An id with no scripted command gets an
        // empty CommandLine.
        for (const auto& entry : entries)
            result.push_back(commands_.count(entry.id) ? commands_[entry.id] : dw::CommandLine{});
        return result;
    }

    // The plan shown for a command whose last word is a key here.
    std::map<std::string, std::vector<std::string>> plans;
    // Looks up by the command's last word, so {"/bin/false", "--", "editor"} finds
    // plans["editor"]. An empty command or an unknown key gives nullopt.
    std::optional<std::vector<std::string>> removalPlan(const dw::CommandLine& command) override
    {
        if (command.empty() || !plans.count(command.back()))
            return std::nullopt;
        return plans[command.back()];
    }

private:
    std::map<std::string, dw::CommandLine> commands_;
};

// Smallest desktop entry text the page lists: a type line and a Name line.
std::string entryText(const std::string& name) { return "[Desktop Entry]\nType=Application\nName=" + name + "\n"; }

// Text of each list item, top to bottom.
QStringList rowTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

}  // namespace

TEST(TempFilesPage, RowsComeFromTheEnvironmentAndEmptyingTakesOnlyTheCheckedOnes)
{
    TempTree tree;
    tree.mkdir("tmp");
    const std::string cached = writeOld(tree, "cache/app/blob.bin");
    const std::string thumbnail = writeOld(tree, "cache/thumbnails/normal/a.png");
    const std::string fresh = tree.write("cache/app/fresh.bin", "in use");
    ownByMe(fresh);
    // A negative age moves the file 25 hours into the future, so it still looks in use even under
    // the rules' advanced clock.
    tree.age("cache/app/fresh.bin", -kLater);
    const std::string hidden = writeOld(tree, "cache/.keep");

    TempFilesPage page;
    page.setEnvironment(environmentIn(tree));
    // The rules collect only the running account's files and take "now" as 25 hours ahead. The
    // tree's newly made folders therefore count as settled.
    page.setRules([] { return dw::CollectRules{::geteuid(), std::time(nullptr) + kLater}; });
    dw::SearchSettings settings;
    settings.useSystemDiskOperations = false;
    page.setSettings(&settings);
    YesPrompts prompts;
    page.setPrompts(&prompts);
    QSignalSpy counted(&page, &TempFilesPage::sizesCounted);
    page.show();  // the first look fills the list
    // The first showing starts the count. The signal marks the moment every row has its size.
    ASSERT_TRUE(counted.wait(20000));
    QTreeWidget* list = findById<QTreeWidget>(&page, id::ToolList);
    ASSERT_EQ(list, page.list());
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(page.rows().size()));
    ASSERT_EQ(list->headerItem()->text(0), QStringLiteral("Название"));
    const int cacheRow = rowOf(page, "Кэш приложений");
    ASSERT_GE(cacheRow, 0);
    EXPECT_EQ(rowOf(page, "Recent Documents"), -1);  // no RecentDocuments folder
    const int temporaryRow = rowOf(page, "Временные файлы");
    ASSERT_EQ(temporaryRow, list->topLevelItemCount() - 1);  // the temporary folders come last
    EXPECT_LT(cacheRow, temporaryRow);
    // The shared tmp folder appears once, before system-tmp.
    EXPECT_EQ(page.rows()[temporaryRow].folders,
              (std::vector<std::string>{tree.path("tmp"), tree.path("system-tmp")}));
    EXPECT_EQ(list->topLevelItem(cacheRow)->text(2), QStringLiteral("Папка содержит кэш приложений"));
    // The size column must match FormatSize of the row's size with three digits.
    EXPECT_EQ(list->topLevelItem(cacheRow)->text(1).toStdString(), dw::FormatSize(page.rows()[cacheRow].size, 3));

    // Nothing checked: nothing is asked or deleted.
    findById<QPushButton>(&page, id::DeleteContentsButton)->click();
    EXPECT_TRUE(prompts.counts.empty());
    EXPECT_TRUE(exists(cached));

    // Checks only the thumbnails row, so the cache row's old file must survive.
    list->topLevelItem(rowOf(page, "Эскизы изображений"))->setCheckState(0, Qt::Checked);
    findById<QPushButton>(&page, id::DeleteContentsButton)->click();
    // Only the thumbnail, and its folder where that folder is the user's own
    // (the rules' clock runs a day ahead, so the folder looks settled too;
    // as root the test tree's folders belong to another account and stay).
    const std::size_t taken = TempTree::runningAsRoot() ? 1 : 2;
    ASSERT_EQ(prompts.counts, (std::vector<std::size_t>{taken}));
    EXPECT_FALSE(exists(thumbnail));
    EXPECT_TRUE(exists(cached));
    EXPECT_TRUE(exists(fresh));
    EXPECT_TRUE(exists(hidden));
    // The row's own folder stays. The two items counted in the non-root case are a.png and the
    // folder normal that held it.
    EXPECT_TRUE(exists(tree.path("cache/thumbnails")));
    // The list was rebuilt: every box cleared.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked);
}

TEST(TempFilesPage, ColumnsTakeTheDesignedSharesAndAClearedListStaysEmpty)
{
    TempTree tree;
    tree.mkdir("tmp");
    tree.mkdir("cache/thumbnails");
    tree.mkdir("data/RecentDocuments");
    dw::CleanupEnvironment environment = environmentIn(tree);
    environment.dataHome = tree.path("data");
    TempFilesPage page;
    page.setEnvironment(environment);
    QSignalSpy counted(&page, &TempFilesPage::sizesCounted);
    page.resize(1000, 400);
    page.show();
    ASSERT_TRUE(counted.wait(20000));
    QTreeWidget* list = page.list();
    // Rows appear only for folders that exist. Here Recent Documents comes first and, as in the
    // other test, the temporary row comes last.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Recent Documents"));
    auto widths = [list] {
        return std::vector<int>{list->columnWidth(0), list->columnWidth(1), list->columnWidth(2)};
    };
    // 100 : 100 : 300 of the width less room for a scroll bar.
    const int room = list->viewport()->width() - 16;
    std::vector<int> wide = widths();
    EXPECT_EQ(wide[0] + wide[1] + wide[2], room);
    // If room were 900, the 100 : 100 : 300 shares would give 180, 180 and 540. One pixel of
    // rounding is allowed.
    EXPECT_NEAR(wide[0], room / 5, 1);
    EXPECT_NEAR(wide[1], room / 5, 1);

    // Narrow: the names and sizes stay whole, the description gives way.
    page.resize(420, 400);
    const std::vector<int> narrow = widths();
    // Even when narrow, the three columns together still fill the width less the scroll-bar room.
    EXPECT_EQ(narrow[0] + narrow[1] + narrow[2], list->viewport()->width() - 16);
    for (int column : {0, 1}) {
        // Sizes each column to its content and compares that with the width captured before. The
        // narrow layout must be at least as wide as the names and sizes need.
        list->resizeColumnToContents(column);
        EXPECT_GE(narrow[column], list->columnWidth(column)) << column;
    }

    page.clearRows();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(page.rows().empty());
    page.hide();
    // Because the rows were cleared, showing the page again must not rebuild them.
    page.show();  // looking again does not refill it: "Обновить" does
    EXPECT_EQ(list->topLevelItemCount(), 0);
    findById<QPushButton>(&page, id::RefreshButton)->click();
    // The rows are back right after the click, before any count is awaited, so they are built at
    // once and only their sizes come later.
    EXPECT_EQ(list->topLevelItemCount(), 4);
}

TEST(InstalledProgramsPage, UninstallersAndEntryRemoval)
{
    TempTree tree;
    // The per-user applications folder comes first; the system folders are listed after it.
    const dw::platform::ApplicationFolders folders{tree.path("home/applications"), {tree.path("usr/applications")}};
    const std::string removable = tree.write("usr/applications/removable.desktop", entryText("Alpha"));
    tree.write("usr/applications/stubborn.desktop", entryText("Beta"));
    tree.write("usr/applications/broken.desktop", entryText("Gamma"));
    const std::string own = tree.write("home/applications/own.desktop", entryText("Delta"));
    tree.write("usr/applications/system.desktop", entryText("Epsilon"));
    // Alpha's uninstaller deletes Alpha's own desktop file, so Alpha disappears after it runs.
    // Beta's script succeeds but leaves its file, so Beta stays.
    const std::string removeScript = tree.write("uninstall-alpha.sh", "rm -f '" + removable + "'\n");
    const std::string keepScript = tree.write("uninstall-beta.sh", "exit 0\n");

    InstalledProgramsPage page;
    page.setFolders(folders);
    // broken points at a program that does not exist. Both own and system use /bin/true.
    page.setOriginLookup(std::make_unique<ScriptedLookup>(std::map<std::string, dw::CommandLine>{
        {"removable.desktop", {"/bin/sh", removeScript}},
        {"stubborn.desktop", {"/bin/sh", keepScript}},
        {"broken.desktop", {tree.path("no-such-uninstaller")}},
        {"own.desktop", {"/bin/true"}},
        {"system.desktop", {"/bin/true"}}}));
    QStringList questions;
    bool answer = true;
    bool confirmRemoval = true;
    page.setQuestion([&](const QString& text) {
        questions << text;
        // Questions that start like a removal question are answered with confirmRemoval; every
        // other question gets answer.
        return text.startsWith(QStringLiteral("Удалить программу")) ? confirmRemoval : answer;
    });
    page.refresh();
    QListWidget* list = findById<QListWidget>(&page, id::ToolList);
    // Rows are sorted by name, so Gamma comes last although it was written third.
    ASSERT_EQ(rowTexts(list), (QStringList{"Alpha", "Beta", "Delta", "Epsilon", "Gamma"}));
    auto select = [&](const QString& name) { list->findItems(name, Qt::MatchExactly).first()->setSelected(true); };

    // Nothing selected: nothing happens.
    findById<QPushButton>(&page, id::UninstallButton)->click();
    findById<QPushButton>(&page, id::RemoveEntryButton)->click();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(list->count(), 5);

    // Declining the removal runs nothing.
    select("Alpha");
    confirmRemoval = false;
    findById<QPushButton>(&page, id::UninstallButton)->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.last(), QStringLiteral("Удалить программу 'Alpha'?\n\nБудет выполнена команда:\n/bin/sh ") +
                                    QString::fromStdString(removeScript));
    EXPECT_EQ(list->count(), 5);
    confirmRemoval = true;
    questions.clear();

    // Alpha is still selected from the declined attempt. This click confirms the removal and runs
    // its script.
    findById<QPushButton>(&page, id::UninstallButton)->click();
    EXPECT_EQ(rowTexts(list), (QStringList{"Beta", "Delta", "Epsilon", "Gamma"}));
    // The page must be enabled again once the command has finished.
    EXPECT_TRUE(page.isEnabled());

    select("Beta");
    findById<QPushButton>(&page, id::UninstallButton)->click();
    EXPECT_EQ(rowTexts(list), (QStringList{"Beta", "Delta", "Epsilon", "Gamma"}));
    EXPECT_EQ(questions.size(), 2);  // only the two removal questions
    questions.clear();

    // An uninstaller that cannot start asks whether to drop the entry.
    select("Gamma");
    answer = false;
    findById<QPushButton>(&page, id::UninstallButton)->click();
    // Two questions: the removal, then the one asking whether to drop the entry after the start
    // failure.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.last(), QStringLiteral("При удалении 'Gamma' произошла ошибка. Возможно, удаление уже было "
                                               "произведено.\nХотите удалить 'Gamma' из списка 'Установка и удаление "
                                               "программ'?"));
    // Declining leaves Gamma listed.
    EXPECT_EQ(list->count(), 4);
    answer = true;
    findById<QPushButton>(&page, id::UninstallButton)->click();
    EXPECT_EQ(rowTexts(list), (QStringList{"Beta", "Delta", "Epsilon"}));
    EXPECT_TRUE(dw::platform::parseDesktopEntry(dwtest::readFile(tree.path("home/applications/broken.desktop"))).hidden);

    select("Delta");
    // Delta lives in the per-user folder, so removing its entry deletes that file.
    findById<QPushButton>(&page, id::RemoveEntryButton)->click();
    EXPECT_EQ(questions.last(),
              QStringLiteral("Вы действительно хотите удалить 'Delta' из списка 'Установка и удаление программ'?"));
    EXPECT_FALSE(exists(own));
    select("Epsilon");
    findById<QPushButton>(&page, id::RemoveEntryButton)->click();
    EXPECT_EQ(rowTexts(list), (QStringList{"Beta"}));
    EXPECT_TRUE(exists(tree.path("usr/applications/system.desktop")));

    // A fresh scan keeps the dropped entries out of the list and finds no Alpha, whose file its
    // uninstaller deleted.
    page.refresh();
    EXPECT_EQ(rowTexts(list), (QStringList{"Beta"}));
}

TEST(RecycleBinCleaner, AsksWithTheCountThenEmpties)
{
    TempTree tree;
    const std::string trash = tree.mkdir("Trash");
    tree.write("Trash/files/a.txt", "a");
    tree.write("Trash/info/a.txt.trashinfo", "[Trash Info]\n");
    tree.write("Trash/files/folder/b.txt", "b");
    tree.write("Trash/info/folder.trashinfo", "[Trash Info]\n");
    QWidget window;
    RecycleBinCleaner cleaner(&window);
    // The trash folder holds files and info subfolders, one info file for each top-level item.
    cleaner.setTrashFolders({trash});
    QStringList questions, notices;
    bool answer = false;
    cleaner.setQuestion([&](const QString& text) {
        questions << text;
        return answer;
    });
    cleaner.setNotice([&](const QString& text) { notices << text; });

    cleaner.empty();
    // The count is 2, the top-level items a.txt and folder, not the two files inside them.
    EXPECT_EQ(questions, QStringList{QStringLiteral("Удалить безвозвратно все объекты из корзины (2 шт.)?")});
    EXPECT_TRUE(exists(tree.path("Trash/files/a.txt")));
    answer = true;
    cleaner.empty();
    EXPECT_FALSE(exists(tree.path("Trash/files/a.txt")));
    EXPECT_FALSE(exists(tree.path("Trash/files/folder")));
    EXPECT_FALSE(exists(tree.path("Trash/info/folder.trashinfo")));
    // A confirmed empty gives exactly one notice, reporting the freed size.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().startsWith(QStringLiteral("Освобождено: "))) << notices.front().toStdString();
    notices.clear();
    cleaner.empty();
    // An already empty trash gets only a notice and no question, so the question count stays at
    // the earlier two.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Корзина пуста.")});
    EXPECT_EQ(questions.size(), 2);
}

TEST(SystemInfoPage, DriveFieldsAndTheMeasuredProcessorLine)
{
    SystemInfoPage page;
    auto* combo = findById<QComboBox>(&page, id::DriveCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(findById<QLabel>(&page, id::OsText)->text().isEmpty());
    ASSERT_EQ(combo->count(), static_cast<int>(page.drives().size()));
    ASSERT_GE(combo->count(), 1);
    // The first drive listed is the root file system.
    ASSERT_EQ(page.drives().front().mountPoint, "/");

    // The first drive is shown when the page opens.
    EXPECT_EQ(combo->currentIndex(), 0);
    page.show();
    // Every drive's name fits the combo box whole, beside its icon.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = combo->rect();
    // The style gives the combo's text area, which excludes the arrow and frame.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->itemText(i)) +
                                     combo->iconSize().width() + 4)
            << combo->itemText(i).toStdString();
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs("/", &vfs), 0);
    EXPECT_EQ(findById<QLabel>(&page, id::CapacityGrouped)->text().toStdString(),
              dw::groupedBytes(std::uint64_t(vfs.f_blocks) * vfs.f_frsize));
    EXPECT_EQ(findById<QLabel>(&page, id::CapacityScaled)->text().toStdString(),
              dw::scaledBytes(std::uint64_t(vfs.f_blocks) * vfs.f_frsize));
    // The cluster size shown is the file system's fragment size.
    EXPECT_EQ(findById<QLabel>(&page, id::ClusterSize)->text().toStdString(), dw::bytesText(vfs.f_frsize));
    EXPECT_TRUE(findById<QLabel>(&page, id::UsedGrouped)->text().endsWith(QStringLiteral(" байт")));

    QSignalSpy measured(&page, &SystemInfoPage::processorMeasured);
    page.startMeasurement();
    // The measurement finishes asynchronously. The label must then hold the text carried by the
    // signal's first argument.
    ASSERT_TRUE(measured.wait(20000));
    const QString line = findById<QLabel>(&page, id::ProcessorText)->text();
    EXPECT_EQ(line, measured.first().first().toString());
    EXPECT_TRUE(line.endsWith(QStringLiteral(" MHz")) || line.endsWith(QStringLiteral(" 0"))) << line.toStdString();
}

TEST(InstalledProgramsPage, TheQuestionShowsWhatThePackageManagerWouldRemove)
{
    // Removed with -y, apt takes along whatever depends on the package; its
    // own plan is shown before anything runs. A name cannot hide it.
    TempTree tree;
    const dw::platform::ApplicationFolders folders{tree.path("home/applications"), {tree.path("usr/applications")}};
    tree.write("usr/applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\\n\\n\\nok\n");
    tree.write("usr/applications/viewer.desktop", entryText("Viewer"));
    InstalledProgramsPage page;
    page.setFolders(folders);
    auto lookup = std::make_unique<ScriptedLookup>(std::map<std::string, dw::CommandLine>{
        {"editor.desktop", {"/bin/false", "--", "editor"}}, {"viewer.desktop", {"/bin/false", "--", "viewer"}}});
    lookup->plans["editor"] = {"Remv editor-plugins [1.0]", "Remv editor [2.0]"};
    // An empty plan for viewer gives the ending that says the package manager reported no
    // packages.
    lookup->plans["viewer"] = {};
    page.setOriginLookup(std::move(lookup));
    QStringList questions;
    // Declines every question, so no command is run.
    page.setQuestion([&](const QString& text) {
        questions << text;
        return false;
    });
    page.refresh();
    QListWidget* list = findById<QListWidget>(&page, id::ToolList);
    ASSERT_EQ(rowTexts(list), (QStringList{"Editorok", "Viewer"}));
    list->item(0)->setSelected(true);
    findById<QPushButton>(&page, id::UninstallButton)->click();
    list->item(1)->setSelected(true);
    findById<QPushButton>(&page, id::UninstallButton)->click();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("Удалить программу 'Editorok'?\n\nБудет выполнена команда:\n/bin/false -- editor"
                                           "\n\nБудут удалены пакеты (по данным менеджера пакетов):\n"
                                           "Remv editor-plugins [1.0]\nRemv editor [2.0]"));
    EXPECT_TRUE(questions[1].endsWith(QStringLiteral("Менеджер пакетов не сообщил, какие пакеты будут удалены.")))
        << questions[1].toStdString();
    EXPECT_EQ(list->count(), 2);  // declined: nothing ran
}
