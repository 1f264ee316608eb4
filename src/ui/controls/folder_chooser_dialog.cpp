/*
 * Lets the user pick a folder from a tree, or type or recall one in an editable combo, and records
 * the choice in a folder history kept in a settings store. The tree and combo follow each other: a
 * tree selection writes its path into the combo, and a history choice checks that path in the
 * tree, with followingCombo_ keeping the tree's signal from overwriting the chosen text. The tree,
 * history and starting text are reloaded each time the dialog is shown. accept() resolves the
 * typed text, offers to create a missing folder, remembers the folder and only then closes.
 */
#include "ui/controls/folder_chooser_dialog.h"

#include "ui/controls/anchor_layout.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/search/scope_tree.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

#include <algorithm>

namespace dw::ui {

namespace {

// The folder a typed text names, ending with '/': "~" is the home folder and a
// relative path starts there, since the program has no current folder the
// user could know of.
QString typedFolder(const QString& text)
{
    // Example: "~/docs" and "docs" both become the home folder plus "/docs".
    QString path = text.trimmed();
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (!path.startsWith(QLatin1Char('/')))
        path = QDir::homePath() + QLatin1Char('/') + path;
    // cleanPath removes ".." steps, repeated slashes and any trailing slash, so the slash is added
    // back after it.
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// A folder or a link to one.
bool isFolder(const QString& path)
{
    // stat follows links, so a link to a folder counts; any stat failure counts as not a folder.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderChooserDialog::FolderChooserDialog(SettingsStore& recentStore, QWidget* parent)
    : QDialog(parent), store_(recentStore)
{
    withId(this, id::FolderChooserDialog);
    setWindowTitle(text::qs(text::FolderChooserCaption));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    tree_ = withId(new ScopeTree(ScopeTree::Checks::Hidden, this), id::FolderTree);
    combo_ = withId(new QComboBox(this), id::FolderCombo);
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would silently turn a typed folder into a longer
    // listed one that OK then accepts (or creates).
    combo_->setCompleter(nullptr);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    okButton_ = withId(new QPushButton(text::qs(text::Ok), this), id::Ok);
    cancelButton_ = withId(new QPushButton(text::qs(text::Cancel), this), id::Cancel);
    okButton_->setDefault(true);
    // The editTextChanged handler enables OK once the text holds more than spaces.
    okButton_->setEnabled(false);

    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &FolderChooserDialog::onTreeSelection);
    connect(combo_, &QComboBox::activated, this, &FolderChooserDialog::onHistoryChosen);
    connect(combo_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { okButton_->setEnabled(!text.trimmed().isEmpty()); });

    placeControls();
    anchors_ = new AnchorLayout(this);
    anchors_->add(tree_, AnchorLayout::All);
    anchors_->add(combo_, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);
    // OK stays beside "Отмена"; left where it was, a taller window would push
    // the path field over it.
    anchors_->add(okButton_, AnchorLayout::Right | AnchorLayout::Bottom);
    anchors_->add(cancelButton_, AnchorLayout::Right | AnchorLayout::Bottom);
    // The size placeControls() gave becomes the minimum, so resizing never squeezes the anchored
    // controls below that layout.
    setMinimumSize(size());
}

void FolderChooserDialog::placeControls()
{
    const DialogUnits du(font());
    const int margin = du.x(7);
    // Both buttons get the same width: at least 50 dialog units, wider if either label needs it.
    const int buttonWidth = std::max({du.x(50), okButton_->sizeHint().width(), cancelButton_->sizeHint().width()});
    const int buttonHeight = std::max(du.y(14), okButton_->sizeHint().height());
    const int comboHeight = combo_->sizeHint().height();
    const QSize client = du.size(220, 200);
    const int width = client.width() - 2 * margin;

    // Laid out from the bottom up: buttons at the bottom margin, the combo 6 units above them, and
    // the tree filling from 7 units below the top to 4 units above the combo.
    const int buttonTop = client.height() - margin - buttonHeight;
    const int comboTop = buttonTop - du.y(6) - comboHeight;
    tree_->setGeometry(margin, du.y(7), width, comboTop - du.y(4) - du.y(7));
    combo_->setGeometry(margin, comboTop, width, comboHeight);
    cancelButton_->setGeometry(client.width() - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    okButton_->setGeometry(cancelButton_->x() - du.x(4) - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    resize(client);
}

void FolderChooserDialog::setVisible(bool visible)
{
    // Only on the change from hidden to shown, so showing an already visible dialog does not reset
    // what the user typed.
    if (visible && !isVisible()) {
        tree_->fill(treeRoot_);
        history_.load(store_);
        combo_->clear();
        for (const std::string& folder : history_.folders())
            combo_->addItem(QFile::decodeName(folder.c_str()));
        // No current item, so the edit shows initialPath_ rather than the first history entry.
        combo_->setCurrentIndex(-1);
        combo_->setEditText(initialPath_);
        // Selecting it in the tree shows the deepest folder of it that exists.
        if (!initialPath_.isEmpty())
            tree_->checkPath(initialPath_);
        tree_->setFocus();
    }
    QDialog::setVisible(visible);
}

void FolderChooserDialog::onTreeSelection()
{
    // Set while onHistoryChosen() checks a path in the tree, so the resulting selection change
    // does not replace the chosen history text.
    if (followingCombo_)
        return;
    const QString path = tree_->selectedPath();
    if (!path.isEmpty())
        combo_->setEditText(path);
}

void FolderChooserDialog::onHistoryChosen(int index)
{
    const QString path = combo_->itemText(index);
    if (path.isEmpty())
        return;
    followingCombo_ = true;
    tree_->checkPath(path);
    followingCombo_ = false;
}

void FolderChooserDialog::accept()
{
    const QString typed = combo_->currentText();
    // Blank text leaves the dialog open.
    if (typed.trimmed().isEmpty())
        return;
    const QString folder = typedFolder(typed);
    // After No the folder is accepted as it is; the caller finds it missing.
    if (!isFolder(folder) && askToCreate() && !createMissing(folder))
        return;
    // The result always has the cleaned, slash-ended form, whether or not the folder exists.
    resultPath_ = folder;
    // The history is written back only when remember() reports a change.
    if (history_.remember(QFile::encodeName(folder).toStdString()))
        history_.save(store_);
    QDialog::accept();
}

bool FolderChooserDialog::askToCreate()
{
    QMessageBox box(QMessageBox::Question, text::qs(text::ProgramName), text::qs(text::CreateFolderQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(text::qs(text::YesButton));
    box.button(QMessageBox::No)->setText(text::qs(text::NoButton));
    // Yes is the default button, so Enter creates the folder.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool FolderChooserDialog::createMissing(const QString& folder)
{
    // Every level below the root, from the top down: "/a/", "/a/b/", ...
    for (qsizetype slash = folder.indexOf(QLatin1Char('/'), 1); slash != -1;
         slash = folder.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString level = folder.left(slash + 1);
        // Existing levels are skipped, so only the missing tail is made; a failure stops at that
        // level and leaves the levels already made in place.
        if (isFolder(level))
            continue;
        // As with any mkdir call, the process umask is applied to the 0777 mode.
        if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0) {
            QMessageBox::critical(this, text::qs(text::ProgramName), text::qs(text::CreateFolderFailed) + level);
            return false;
        }
    }
    return true;
}

}  // namespace dw::ui
