/*
 * Builds the search preference pages. Each page keeps public fields with the values it edits,
 * turns them into widgets in buildControls, and reads the widgets back into the same fields in
 * commit. The pages with folder exclusions share ExclusionPage. Its addFolderList puts a caption,
 * an ExcludeListBox and a three-command button strip into the page's column, and routes the
 * strip's commands to the list. validate on the duplicates, size and date pages checks typed
 * values through checkNumber or the file system. Numeric fields are checked only while enabled.
 */
#include "ui/settings/search_pages.h"

#include "engine/settings/search_settings.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/settings/exclude_list_box.h"
#include "ui/settings/list_button_strip.h"
#include "ui/settings/mask_list_editor.h"
#include "ui/settings/number_field.h"
#include "ui/settings/page_parts.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

namespace dw::ui {

namespace {

QVBoxLayout* pageColumn(QWidget* window)
{
    auto* column = new QVBoxLayout(window);
    // Every page uses one vertical column with a 6-pixel margin.
    column->setContentsMargins(6, 6, 6, 6);
    return column;
}

// An edit wide enough for `digits` digits.
void fitDigits(QLineEdit* edit, int digits)
{
    // The width of `digits` zeros in the edit's font, plus 16 pixels of room. For example,
    // fitDigits(edit, 10) fits 4294967295, the largest uint32_t.
    const int width = edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0')));
    edit->setFixedWidth(width + 16);
}

}  // namespace

void ExclusionPage::addExclusions(QVBoxLayout* column, int stripId)
{
    // The exclusion list's strip sends the list's own add, edit and remove commands.
    exclusions_ = addFolderList(column, text::ExcludeFolders, excludeDirs, id::ExcludeList, stripId,
                                {id::CmdExcludeAdd, id::CmdExcludeEdit, id::CmdExcludeRemove});
}

ExcludeListBox* ExclusionPage::addFolderList(QVBoxLayout* column, const char* caption,
                                             const std::vector<std::string>& folders, int listId, int stripId,
                                             const std::array<int, 3>& commands)
{
    // The controls belong to the widget that owns the column's layout.
    QWidget* window = column->parentWidget();
    auto* label = new QLabel(text::qs(caption), window);
    label->setWordWrap(true);
    column->addWidget(label);
    auto* list = withId(new ExcludeListBox(window), listId);
    // folderStore_ stays null unless setFolderStore was called before the controls are built.
    list->setFolderStore(folderStore_);
    list->setFolders(folders);
    // Stretch 1 lets the list take the column's spare height.
    column->addWidget(list, 1);
    auto* strip = new ListButtonStrip(stripId, commands, window);
    // Maps a strip command by its position to the exclusion command the list understands. For
    // example, the keep-in strip's CmdKeepInEdit sits at index 1 and runs CmdExcludeEdit. Commands
    // not in `commands` are ignored. The list is the connection's context, so the connection ends
    // with it.
    QObject::connect(strip, &ListButtonStrip::triggered, list, [list, commands](int command) {
        const int asExclusion[] = {id::CmdExcludeAdd, id::CmdExcludeEdit, id::CmdExcludeRemove};
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i] == command)
                list->runCommand(asExclusion[i]);
    });
    column->addWidget(strip);
    return list;
}

MaskPage::MaskPage() : ExclusionPage(id::MaskPage) {}

void MaskPage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    column->addWidget(new QLabel(text::qs(text::MaskFilesLabel), window));
    maskList_ = new MaskListEditor(window);
    // The editor starts from the page's copy of the masks.
    maskList_->setMasks(masks);
    column->addWidget(maskList_, 1);
    auto* strip = new ListButtonStrip(id::MaskStrip, {id::CmdMaskAdd, id::CmdMaskEdit, id::CmdMaskRemove}, window);
    // Mask commands go to the editor unchanged.
    QObject::connect(strip, &ListButtonStrip::triggered, maskList_, &MaskListEditor::runCommand);
    column->addWidget(strip);
    addExclusions(column, id::MaskPageExcludeStrip);
}

void MaskPage::commit()
{
    // commit reads widgets built in buildControls, so buildControls must have run first.
    masks = maskList_->masks();
    excludeDirs = exclusions_->folders();
}

DuplicatesPage::DuplicatesPage() : ExclusionPage(id::DuplicatesPage) {}

void DuplicatesPage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    column->addWidget(new QLabel(text::qs(text::DuplicatesMode), window));
    // The slider's three positions are the fast, normal and paranoid modes; its value becomes
    // `mode` in commit.
    slider_ = addThreeWaySlider(column, id::DuplicatesModeSlider, mode, text::ModeFast, text::ModeNormal,
                                text::ModeParanoid);
    foldersBox_ = withId(new QCheckBox(text::qs(text::FindDuplicateFolders), window), id::DuplicateFoldersBox);
    foldersBox_->setChecked(findDuplicateFolders);
    column->addWidget(foldersBox_);
    column->addSpacing(8);
    addExclusions(column, id::ExcludeStrip);
    column->addSpacing(8);
    // This page has two folder lists, exclusions first and kept folders below, each with its own
    // list and strip ids.
    keepIn_ = addFolderList(column, text::KeepInFolders, keepInDirs, id::KeepInList, id::KeepInStrip,
                            {id::CmdKeepInAdd, id::CmdKeepInEdit, id::CmdKeepInRemove});
}

void DuplicatesPage::commit()
{
    mode = slider_->value();
    findDuplicateFolders = foldersBox_->isChecked();
    excludeDirs = exclusions_->folders();
    keepInDirs = keepIn_->folders();
}

namespace {

// Why `folder` cannot be a kept folder, as a text with %1 for it; null when it can.
const char* keptFolderFault(const std::string& folder)
{
    // An empty entry is its own fault and must be caught here, before named[0] is read below.
    if (folder.empty())
        return text::KeepInEmptyEntry;
    std::string named = folder;
    // Trailing slashes are dropped but a lone '/' is kept: "/data//" becomes "/data".
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    struct stat st {};
    // A path not starting with '/' is reported the same way as a missing one. stat follows
    // symbolic links, so a link to a folder counts as a folder.
    if (named[0] != '/' || ::stat(named.c_str(), &st) != 0)
        return text::KeepInFolderMissing;
    return S_ISDIR(st.st_mode) ? nullptr : text::KeepInNotFolder;
}

}  // namespace

bool DuplicatesPage::validate()
{
    // Checks the folders as they stand in the list, not the committed keepInDirs.
    const std::vector<std::string> kept = keepIn_->folders();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Stops at the first faulty entry.
        const char* fault = keptFolderFault(kept[i]);
        if (!fault)
            continue;
        QString message = text::qs(fault);
        // Only a text with %1 gets the folder name. QFile::decodeName turns the stored bytes into
        // a QString the way Qt decodes local file names.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(QFile::decodeName(kept[i].c_str()));
        // Selecting the row and focusing the list leaves the focus where accept restores it after
        // showing this page.
        keepIn_->setCurrentRow(static_cast<int>(i));
        QMessageBox::warning(keepIn_->window(), text::qs(text::ProgramName), message);
        keepIn_->setFocus();
        return false;
    }
    return true;
}

SizePage::SizePage() : CSAPrefsSubDlg(id::SizePage) {}

void SizePage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    emptyBox_ = withId(new QCheckBox(text::qs(text::FindEmptyFiles), window), id::FindEmptyBox);
    emptyBox_->setChecked(findFiles);
    emptyFoldersBox_ = withId(new QCheckBox(text::qs(text::FindEmptyFolders), window), id::FindEmptyFoldersBox);
    emptyFoldersBox_->setChecked(findEmptyFolders);
    auto* emptyRow = new QHBoxLayout;
    emptyRow->addWidget(emptyBox_);
    emptyRow->addSpacing(16);
    emptyRow->addWidget(emptyFoldersBox_);
    emptyRow->addStretch(1);
    column->addLayout(emptyRow);

    auto* row = new QHBoxLayout;
    bySizeBox_ = withId(new QCheckBox(text::qs(text::FindBySizeOf), window), id::BySizeBox);
    bySizeBox_->setChecked(bySize);
    compare_ = withId(new QComboBox(window), id::SizeCompareCombo);
    compare_->addItems({QStringLiteral(">"), QStringLiteral("<")});
    // Combo index 0 is ">" and stands for lessThen 0; any other stored value selects "<".
    compare_->setCurrentIndex(lessThen == 0 ? 0 : 1);
    sizeEdit_ = makeNumberEdit(id::SizeEdit, window);
    sizeEdit_->setText(QString::number(size));
    // Ten digits hold the largest value validate accepts.
    fitDigits(sizeEdit_, 10);
    row->addWidget(bySizeBox_);
    row->addWidget(compare_);
    row->addWidget(sizeEdit_);
    row->addWidget(new QLabel(text::qs(text::Kilobytes), window));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    // clicked fires only for user clicks, so the starting state comes from the explicit call
    // below.
    QObject::connect(bySizeBox_, &QCheckBox::clicked, window, [this] { applyEnabling(); });
    applyEnabling();
}

void SizePage::applyEnabling()
{
    compare_->setEnabled(bySizeBox_->isChecked());
    sizeEdit_->setEnabled(bySizeBox_->isChecked());
}

bool SizePage::validate()
{
    // A disabled field is not the user's to fix: it keeps its stored value.
    return !sizeEdit_->isEnabled() || checkNumber(sizeEdit_, 0, std::numeric_limits<std::uint32_t>::max());
}

void SizePage::commit()
{
    findFiles = emptyBox_->isChecked();
    findEmptyFolders = emptyFoldersBox_->isChecked();
    bySize = bySizeBox_->isChecked();
    // The reverse of the mapping in buildControls: ">" gives 0, "<" gives 1.
    lessThen = compare_->currentIndex() == 0 ? 0 : 1;
    // When numberIn yields nothing, size keeps its previous value.
    if (auto typed = numberIn(sizeEdit_, std::numeric_limits<std::uint32_t>::max()))
        size = *typed;
}

DatePage::DatePage() : ExclusionPage(id::DatePage) {}

void DatePage::buildControls(QWidget* window)
{
    QVBoxLayout* column = pageColumn(window);
    auto* group = new QGroupBox(text::qs(text::OldFilesGroup), window);
    // Grid columns are radio, edit, spin arrows and unit; column 4 stretches to keep the rows
    // left-aligned.
    auto* grid = new QGridLayout(group);
    daysRadio_ = withId(new QRadioButton(text::qs(text::Last), group), id::ByDaysRadio);
    // Both radios have the group box as parent, so Qt's auto-exclusivity lets only one of them be
    // checked.
    monthsRadio_ = withId(new QRadioButton(text::qs(text::Last), group), id::ByMonthsRadio);
    daysEdit_ = makeNumberEdit(id::DaysEdit, group);
    monthsEdit_ = makeNumberEdit(id::MonthsEdit, group);
    fitDigits(daysEdit_, 6);
    fitDigits(monthsEdit_, 6);
    daysEdit_->setText(QString::number(days));
    monthsEdit_->setText(QString::number(months));
    // The arrows keep the edits within 0..31 days and 0..12 months, while validate accepts typed
    // values up to kMaxAgeCount.
    daysSpin_ = new SpinArrows(id::DaysSpin, daysEdit_, 0, 31, group);
    monthsSpin_ = new SpinArrows(id::MonthsSpin, monthsEdit_, 0, 12, group);
    auto addRow = [&](int row, QRadioButton* radio, QLineEdit* edit, SpinArrows* spin, const char* unit) {
        grid->addWidget(radio, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(spin, row, 2);
        grid->addWidget(new QLabel(text::qs(unit), group), row, 3);
    };
    addRow(0, daysRadio_, daysEdit_, daysSpin_, text::DaysUnit);
    addRow(1, monthsRadio_, monthsEdit_, monthsSpin_, text::MonthsUnit);
    grid->setHorizontalSpacing(4);
    grid->setColumnStretch(4, 1);
    (byDays ? daysRadio_ : monthsRadio_)->setChecked(true);
    column->addWidget(group);
    column->addSpacing(8);
    addExclusions(column, id::ExcludeStrip);

    // A click on either radio re-applies the enabling; the explicit call below sets the starting
    // state.
    QObject::connect(daysRadio_, &QRadioButton::clicked, window, [this] { applyEnabling(); });
    QObject::connect(monthsRadio_, &QRadioButton::clicked, window, [this] { applyEnabling(); });
    applyEnabling();
}

void DatePage::applyEnabling()
{
    // Only one row is enabled at a time, following the days radio.
    const bool inDays = daysRadio_->isChecked();
    daysEdit_->setEnabled(inDays);
    daysSpin_->setEnabled(inDays);
    monthsEdit_->setEnabled(!inDays);
    monthsSpin_->setEnabled(!inDays);
}

bool DatePage::validate()
{
    // The arrows stop at a month of days and a year of months; a typed number
    // is taken as typed. Only the enabled field is checked: the other keeps
    // whatever was stored, and the search does not read it.
    constexpr auto most = static_cast<std::uint32_t>(kMaxAgeCount);
    return (!daysEdit_->isEnabled() || checkNumber(daysEdit_, 0, most)) &&
           (!monthsEdit_->isEnabled() || checkNumber(monthsEdit_, 0, most));
}

void DatePage::commit()
{
    byDays = daysRadio_->isChecked();
    constexpr auto most = static_cast<std::uint32_t>(kMaxAgeCount);
    // Both counts are read, not just the enabled one; a field that numberIn rejects keeps its
    // stored value.
    if (auto typed = numberIn(daysEdit_, most))
        days = static_cast<int>(*typed);
    if (auto typed = numberIn(monthsEdit_, most))
        months = static_cast<int>(*typed);
    excludeDirs = exclusions_->folders();
}

}  // namespace dw::ui
