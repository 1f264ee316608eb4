// The space page's commands on one folder: open it, show it in the file
// manager, its properties, and deleting it through the file operations.
#include "ui/space/space_page.h"

#include "engine/operations/file_operations.h"
#include "engine/operations/operation_texts.h"
#include "engine/results/result_list.h"
#include "engine/texts.h"
#include "platform/file_status.h"
#include "platform/safe_path.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/file_manager_link.h"
#include "ui/results/file_properties_dialog.h"
#include "ui/results/gui_prompts.h"
#include "ui/space/space_map_view.h"
#include "ui/space/space_tree_model.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>

namespace dw::ui {

namespace {

constexpr std::uint32_t kNone = dw::SpaceTree::kNone;

// Drops one trailing slash but keeps the root: "/a/b/" becomes "/a/b", while "/" stays as it is.
std::string withoutSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The delete questions naming the one folder and the space it frees: what
// the folder holds as the operation listed it for the question, which is
// what the delete takes. The rest of the operation's windows are the
// program's usual ones.
class FolderPrompts : public GuiPrompts {
public:
    // The base prompts get the Desktop delete style; `folder` is the name the delete questions
    // show.
    FolderPrompts(QWidget* window, SettingsStore& store, QString folder)
        : GuiPrompts(window, store, DeleteStyle::Desktop), window_(window), folder_(std::move(folder))
    {
    }

    // The file count is ignored; the question names only the folder and the bytes it frees.
    bool confirmMoveToTrash(std::size_t, std::uint64_t bytes) override
    {
        return ask(text::SpaceTrashQuestion, text::SpaceTrash, bytes);
    }
    bool confirmPermanentDelete(std::size_t, std::uint64_t bytes) override
    {
        return ask(text::SpaceDeleteQuestion, text::SpaceDelete, bytes);
    }

private:
    bool ask(const char* question, const char* act, std::uint64_t bytes)
    {
        // Spaces in the worded size become no-break spaces, so the size cannot be split across two
        // lines of the message.
        const QString size = QString::fromStdString(dw::sizeInWords(bytes)).replace(QLatin1Char(' '), QChar(0x00A0));
        QMessageBox box(QMessageBox::Question, QString::fromUtf8(dw::text::DeleteCaption),
                        text::qs(question).arg(folder_, size), QMessageBox::NoButton, window_);
        QPushButton* yes = box.addButton(text::qs(act), QMessageBox::AcceptRole);
        QPushButton* no = box.addButton(text::qs(text::SpaceCancel), QMessageBox::RejectRole);
        // No is both the default and the Escape button, so Enter or Escape does not delete. The
        // result is true only when the act button was clicked; closing the box in any other way
        // counts as no.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    QWidget* window_;
    QString folder_;
};

}  // namespace

void SpacePage::buildCommands()
{
    menu_ = withId(new QMenu(this), id::SpaceMenu);
    struct Command {
        int id;
        const char* label;
        QKeySequence key;
        void (SpacePage::*run)();
    };
    // Each command's id becomes its action's objectName, which is how command(id) finds the action
    // with findChild.
    const Command commands[] = {
        {id::CmdOpen, text::Open, QKeySequence(Qt::Key_Return), &SpacePage::openCurrent},
        {id::CmdOpenFolder, text::OpenFolder, QKeySequence(), &SpacePage::showCurrentInFileManager},
        {id::CmdProperties, text::Properties, QKeySequence(Qt::ALT | Qt::Key_Return), &SpacePage::showCurrentProperties},
    };
    for (const Command& command : commands) {
        QAction* action = menu_->addAction(text::qs(command.label));
        action->setObjectName(QString::number(command.id));
        action->setShortcut(command.key);
        connect(action, &QAction::triggered, this, command.run);
    }
    // The first command, Open, is marked as the menu's default action.
    menu_->setDefaultAction(menu_->actions().constFirst());
    menu_->addSeparator();
    QAction* trash = menu_->addAction(text::qs(text::SpaceTrash));
    trash->setObjectName(QString::number(id::CmdSpaceTrash));
    // These shortcuts are shown in the menu; eventFilter handles the same keys in the tree and the
    // map.
    trash->setShortcut(QKeySequence::Delete);
    QAction* erase = menu_->addAction(text::qs(text::SpaceDelete));
    erase->setObjectName(QString::number(id::CmdDelete));
    erase->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    connect(trash, &QAction::triggered, this, [this] { removeCurrent(true); });
    connect(erase, &QAction::triggered, this, [this] { removeCurrent(false); });
}

bool SpacePage::eventFilter(QObject* watched, QEvent* event)
{
    // The menu shows the keys; the tree and the map take them (the menu's
    // own shortcuts live only while it is open).
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Delete deletes for good and plain Delete moves to the Trash. Alt with Return or Enter
    // shows properties; Return or Enter alone opens.
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    const bool alt = key->modifiers() & Qt::AltModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        alt ? showCurrentProperties() : openCurrent();
        // Returning true consumes the key, so the watched widget does not handle it as well.
        return true;
    case Qt::Key_Delete:
        removeCurrent(!shift);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Returns null when no action carries that id.
QAction* SpacePage::command(int id) const { return menu_->findChild<QAction*>(QString::number(id)); }

void SpacePage::updateCommands()
{
    const std::uint32_t node = currentFolder();
    const bool any = node != kNone;
    // Delete and Trash need a counted folder, one with no flag set other than kSpaceDetached. The
    // other three commands need only a current folder.
    const bool counted = any && (tree_->node(node).flags & ~dw::kSpaceDetached) == 0;
    for (int id : {id::CmdOpen, id::CmdOpenFolder, id::CmdProperties})
        command(id)->setEnabled(any);
    command(id::CmdSpaceTrash)->setEnabled(counted);
    command(id::CmdDelete)->setEnabled(counted);
}

void SpacePage::showMenu(const QPoint& globalPos)
{
    // Without a current folder no menu shows. The enabled states are refreshed first because the
    // selection may have changed since they were last set.
    if (currentFolder() == kNone)
        return;
    updateCommands();
    menu_->popup(globalPos);
}

void SpacePage::tell(const QString& message, bool warning)
{
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, text::qs(text::ProgramName), message,
                    QMessageBox::Ok, window());
    box.exec();
}

void SpacePage::openCurrent()
{
    const std::uint32_t node = currentFolder();
    if (node == kNone)
        return;
    // The path loses its trailing slash and is decoded from local file-name bytes. A test opener,
    // when set, replaces QDesktopServices.
    const QString path = QFile::decodeName(withoutSlash(tree_->path(node)).c_str());
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
    if (!opened)
        tell(text::qs(text::NoFileManager).arg(path), true);
}

void SpacePage::showCurrentInFileManager()
{
    const std::uint32_t node = currentFolder();
    if (node == kNone)
        return;
    const std::string path = withoutSlash(tree_->path(node));
    const std::uint32_t parent = tree_->node(node).parent;
    // When the node has no parent in the tree, the containing folder is the text before the last
    // slash, and at least "/". For example, "/data" gives "/" and "/a/b" gives "/a".
    const std::string folder = parent != kNone ? withoutSlash(tree_->path(parent))
                                               : path.substr(0, std::max<std::size_t>(1, path.rfind('/')));
    // The second argument opens the containing folder itself and reports if no file manager
    // accepts it.
    fileManager_->showItem(path, [this, folder] {
        const QString shown = QFile::decodeName(folder.c_str());
        const QUrl url = QUrl::fromLocalFile(shown);
        const bool opened = openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
        if (!opened)
            tell(text::qs(text::NoFileManager).arg(shown), true);
    });
}

void SpacePage::showCurrentProperties()
{
    const std::uint32_t node = currentFolder();
    if (node == kNone)
        return;
    const std::string path = withoutSlash(tree_->path(node));
    fileManager_->showItemProperties(path, [this, path] {
        // The dialog is parented to the window and deletes itself when closed.
        auto* dialog = new FilePropertiesDialog(path, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
}

void SpacePage::removeCurrent(bool toTrash)
{
    const std::uint32_t node = currentFolder();
    // Nothing is removed while a mapping runs.
    if (node == kNone || mapping())
        return;
    const std::string path = withoutSlash(tree_->path(node));
    const QString shown = QFile::decodeName(path.c_str());
    const dw::SpaceNode& folder = tree_->node(node);
    // The map never looked inside a folder it does not count: nothing to
    // name in the question, and nothing the user saw to delete.
    if ((folder.flags & ~dw::kSpaceDetached) != 0) {
        tell(text::qs(text::SpaceNotCounted).arg(shown, spaceFlagText(folder.flags)), true);
        return;
    }
    // Drops the folder from the model and tree. If that left the map's top detached, the map moves
    // to the removed folder's parent. The layout, summary and commands are then refreshed.
    const auto forget = [this, node] {
        model_->removeFolder(*tree_, node);
        if (tree_->node(map_->top()).flags & dw::kSpaceDetached) {
            const std::uint32_t parent = tree_->node(node).parent;
            openInMap(parent);
        }
        map_->refresh();
        updateSummary();
        updateCommands();
    };
    // The row the operations work from: what the folder is now, found
    // without following a link; the operation proves it again as it acts.
    dw::ResultList rows(dw::ResultKind::ByMask);
    // The check does not follow links, so a link now at the path is seen as a link and not as its
    // target.
    struct stat now {};
    // A link or a file in the folder's place is not the folder the map showed.
    if (platform::statNoFollow(path, now) != 0 || !S_ISDIR(now.st_mode)) {
        tell(text::qs(text::SpaceFolderGone).arg(shown), false);
        forget();
        return;
    }
    // When addRow refuses the path, entryGone tells a vanished folder, which is forgotten, from
    // one that is still there and is reported as a system folder and kept.
    if (!rows.addRow(path, dw::attr::Folder, 0, 0, 0)) {
        if (platform::entryGone(path)) {
            tell(text::qs(text::SpaceFolderGone).arg(shown), false);
            forget();
        } else {
            tell(text::qs(text::SpaceSystemFolder).arg(shown), true);
        }
        return;
    }
    // The row is what the operation proves again as it acts: it must be the
    // folder the map counted, not one put at its path since.
    if (folder.inode != 0 &&
        (rows.row(0).inode != folder.inode || rows.row(0).device != tree_->device(node))) {
        tell(text::qs(text::SpaceFolderReplaced).arg(shown), false);
        forget();
        return;
    }
    // The mapped size goes on the row so the question states the space the map counted. Checking
    // the row is what makes deleteChecked take it.
    rows.setSizeOnDisk(0, folder.diskBytes);
    rows.setChecked(0, true);
    dw::SearchSettings settings = settings_ ? *settings_ : dw::SearchSettings{};
    settings.removeToRecycleBin = toTrash;
    // Moving to the Trash always goes through the system disk operations.
    if (toTrash)
        settings.useSystemDiskOperations = true;
    // The identity is kept as plain values for the after-check below.
    const std::uint64_t mappedInode = folder.inode;
    const std::uint64_t mappedDevice = tree_->device(node);
    FolderPrompts prompts(window(), folderStore(), shown);
    dw::FileOperations operations(prompts);
    const dw::OperationReport report = operations.deleteChecked(rows, settings);
    // When the operation did not run, only leftover entries are reported; a declined question ends
    // quietly.
    if (!report.ran) {
        if (!report.left.empty())
            tell(text::qs(text::SpaceFolderLeft).arg(shown), true);
        return;
    }
    // Whether the folder is forgotten depends on the path being gone afterwards, not on the
    // report's counts.
    const bool gone = platform::entryGone(path);
    if (gone)
        forget();
    // If nothing at all was removed, the code first checks whether the path now holds a different
    // entry or none. Failing that, it says whether the operation listed the folder as changed.
    if (!gone && report.done == 0 && report.freedBytes == 0 && report.trashedBytes == 0) {
        // Nothing went: say why rather than that part of the folder stayed.
        struct stat after {};
        if (mappedInode != 0 && (platform::statNoFollow(path, after) != 0 || after.st_ino != mappedInode ||
                                 after.st_dev != mappedDevice)) {
            tell(text::qs(text::SpaceFolderReplaced).arg(shown), false);
            forget();
            return;
        }
        const bool changed = std::find(report.changed.begin(), report.changed.end(), path) != report.changed.end();
        tell(text::qs(changed ? text::SpaceFolderChanged : text::SpaceFolderNotDeleted).arg(shown), true);
        return;
    }
    // The report is a count, then the space lines, preceded by a note that the folder was left
    // when it still exists. The second argument to reportFinished is true in that case.
    std::string lines = dw::withCount(toTrash ? dw::text::TrashedCount : dw::text::DeletedCount, report.done);
    for (const std::string& line : dw::spaceLines(report))
        lines += '\n' + line;
    if (!gone)
        lines = text::qs(text::SpaceFolderLeft).arg(shown).toStdString() + "\n\n" + lines;
    prompts.reportFinished(lines, !gone);
}

}  // namespace dw::ui
