/*
 * Keeps the excluded-folder list that the settings pages edit. Entries are kept in
 * case-insensitive order by a linear insertion walk and converted between the local file-name
 * encoding and QString on the way in and out. Add, edit and remove reach the list from the context
 * menu, the Delete and Shift+F10 keys and a double-click. Each of them funnels into runCommand or
 * a private handler, and add and edit ask the folder chooser backed by folderStore().
 */
#include "ui/settings/exclude_list_box.h"

#include "platform/qsettings_store.h"
#include "ui/controls/folder_chooser_dialog.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/settings/list_keys.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

namespace dw::ui {

ExcludeListBox::ExcludeListBox(QWidget* parent) : QListWidget(parent)
{
    withId(this, id::ExcludeList);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { editSelected(); });
}

ExcludeListBox::~ExcludeListBox() = default;

// The list is rebuilt by insertion. Each folder goes after every entry that compares lower or
// equal ignoring case, so the input order does not matter and equal names keep their input order.
// Inputs "/b/", "/A/", "/a/" end as "/A/", "/a/", "/b/".
void ExcludeListBox::setFolders(const std::vector<std::string>& folders)
{
    clear();
    for (const std::string& folder : folders) {
        // decodeName reads the bytes as a local file name; folders() turns them back with
        // encodeName.
        const QString text = QFile::decodeName(folder.c_str());
        int at = 0;
        while (at < count() && QString::compare(item(at)->text(), text, Qt::CaseInsensitive) <= 0)
            ++at;
        insertItem(at, text);
    }
}

std::vector<std::string> ExcludeListBox::folders() const
{
    std::vector<std::string> result;
    for (int i = 0; i < count(); ++i)
        result.push_back(QFile::encodeName(item(i)->text()).toStdString());
    return result;
}

bool ExcludeListBox::addFolder(const QString& folder)
{
    // Folder names are case-sensitive here: "/home/A/" and "/home/a/" differ.
    for (int i = 0; i < count(); ++i) {
        // A listed entry that starts with the new folder refuses it, and so does an exact
        // duplicate. With "/home/a/x/" listed, adding "/home/a/" is refused, while "/home/a/x/y/"
        // passes this check.
        if (item(i)->text().startsWith(folder)) {
            // The conflicting entry is selected before the message opens, and the message gets the
            // new folder and that entry as its two arguments.
            setCurrentRow(i);
            QMessageBox::information(this, text::qs(text::ProgramName),
                                     text::qs(text::ExcludeRefused).arg(folder, item(i)->text()));
            return false;
        }
    }
    // This is the same insertion walk as setFolders. The new entry becomes current, so it is
    // visible and selected.
    int at = 0;
    while (at < count() && QString::compare(item(at)->text(), folder, Qt::CaseInsensitive) <= 0)
        ++at;
    insertItem(at, folder);
    setCurrentRow(at);
    return true;
}

void ExcludeListBox::runCommand(int command)
{
    // Unknown command numbers do nothing.
    if (command == id::CmdExcludeAdd)
        addChosen();
    else if (command == id::CmdExcludeEdit)
        editSelected();
    else if (command == id::CmdExcludeRemove)
        removeSelected();
}

QMenu* ExcludeListBox::buildMenu()
{
    auto* menu = withId(new QMenu(this), id::ExcludeListMenu);
    // Edit and Remove are disabled without a selection; Add is always enabled.
    const bool selected = !selectedItems().isEmpty();
    const std::pair<int, const char*> entries[] = {
        {id::CmdExcludeAdd, text::ListAdd}, {id::CmdExcludeEdit, text::ListEdit}, {id::CmdExcludeRemove, text::ListRemove}};
    for (const auto& [command, label] : entries) {
        QAction* action = menu->addAction(text::qs(label));
        // The object name is the command number, so an action can be looked up by its command.
        action->setObjectName(QString::number(command));
        action->setEnabled(command == id::CmdExcludeAdd || selected);
        // Every action goes through runCommand, the same entry point other callers use.
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    return menu;
}

void ExcludeListBox::mousePressEvent(QMouseEvent* event)
{
    // The right button only opens the menu; the selection stays.
    if (event->button() == Qt::RightButton) {
        // Accepting and returning skips the base handler, so the click neither selects nor clears.
        // The context menu event still arrives on its own.
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void ExcludeListBox::contextMenuEvent(QContextMenuEvent* event) { openMenu(event); }

void ExcludeListBox::openMenu(const QContextMenuEvent* event)
{
    // The menu is parented to the list, but the unique_ptr deletes it as soon as exec returns
    // instead of leaving it until the list is destroyed.
    std::unique_ptr<QMenu> menu(buildMenu());
    menu->exec(listMenuPos(*this, event));
}

void ExcludeListBox::keyPressEvent(QKeyEvent* event)
{
    // Keys other than Delete and Shift+F10 go to the base class, so arrow keys and other
    // navigation keep working.
    if (!handleListKey(*event, [this] { removeSelected(); }, [this] { openMenu(nullptr); }))
        QListWidget::keyPressEvent(event);
}

SettingsStore& ExcludeListBox::folderStore()
{
    return folderStore_.get();
}

QString ExcludeListBox::askFolder(const QString& initial)
{
    FolderChooserDialog chooser(folderStore(), this);
    chooser.setInitialPath(initial);
    // A cancelled chooser yields an empty string, which addChosen and editSelected both treat as
    // nothing chosen.
    if (chooser.exec() != QDialog::Accepted)
        return QString();
    return chooser.resultPath();
}

void ExcludeListBox::addChosen()
{
    const QString folder = askFolder(QString());
    if (!folder.isEmpty())
        addFolder(folder);
}

void ExcludeListBox::editSelected()
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    if (chosen.isEmpty())
        return;
    // Selection is single, so the front item is the only one selected.
    QListWidgetItem* entry = chosen.front();
    const QString folder = askFolder(entry->text());
    // In place: the list is not sorted again after an edit.
    if (!folder.isEmpty())
        entry->setText(folder);
}

void ExcludeListBox::removeSelected()
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    // Deleting the item removes it from the list widget.
    if (!chosen.isEmpty())
        delete chosen.front();
}

}  // namespace dw::ui
