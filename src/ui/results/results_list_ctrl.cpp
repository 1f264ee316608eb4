/*
 * A table view over ResultsModel that shows a search's results, runs the commands on them and
 * keeps the totals labels of its parent page current. The constructor builds every command once
 * into commands_, looked up by id; the context menu is put together from them on each right click,
 * by what the first selected row is. Mark commands go through the model's changeMarks and row
 * removal through changeRows; each totalsChanged signal refreshes the labels and the link
 * commands. Header clicks sort through the model, and the widths fitted to contents are measured
 * over a bounded set of rows and kept in ColumnHintCache until rows, font or style change.
 */
#include "ui/results/results_list_ctrl.h"

#include "engine/operations/operation_texts.h"
#include "engine/results/marking.h"
#include "platform/file_status.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/column_hint_cache.h"
#include "ui/results/file_manager_link.h"
#include "ui/results/list_commands.h"
#include "ui/results/results_delegate.h"
#include "ui/results/results_model.h"
#include "ui/results/sort_header.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace dw::ui {

namespace {

constexpr int kInitialColumnWidth = 30;
// Rows read, besides those in view, to fit a column to its contents.
constexpr int kMeasuredRows = 64;


// A missing page or label is skipped, so the list also works outside a page that has these labels.
void setLabel(QWidget* page, int labelId, const QString& text)
{
    if (!page)
        return;
    if (auto* label = findById<QLabel>(page, labelId))
        label->setText(text);
}

QString sizeText(std::uint64_t bytes) { return QString::fromStdString(FormatSize(bytes, 3)); }

// The first of `names` the icon theme has, else the style's own picture, so
// that no command goes without an icon.
QIcon themeIcon(const std::array<const char*, 3>& names, QStyle::StandardPixmap fallback,
                const QWidget* widget)
{
    // Arrays given fewer than three names are padded with nullptr, so the first null ends the
    // search.
    for (const char* name : names) {
        if (!name)
            break;
        const QString themed = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themed))
            return QIcon::fromTheme(themed);
    }
    return widget->style()->standardIcon(fallback);
}

}  // namespace

ResultsListCtrl::ResultsListCtrl(ResultKind kind, const ListAppearance& appearance, QWidget* parent)
    : QTableView(parent), model_(new ResultsModel(kind, appearance, this)),
      hints_(new ColumnHintCache(model_, this)), header_(new SortHeader(this)), appearance_(appearance),
      fileManager_(new FileManagerLink(this))
{
    // hints_ was connected to the model first, so it forgets what changed
    // rows before any fit below measures them again.
    withId(this, id::ResultsList);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new ResultsDelegate(this));
    // Every row is as high as a line with a small icon; the view never asks
    // the rows for their height.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    // Example: a font 13 pixels high gives rows of 16 + 6 = 22 pixels; a taller font sets the
    // height instead.
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), 16) + 6);

    // Fitting a column to its contents measures the rows in view and a few
    // more, not a thousand: the precision of the header whose sections are
    // sized is the one that counts.
    header_->setResizeContentsPrecision(kMeasuredRows);
    header_->setDefaultSectionSize(kInitialColumnWidth);
    header_->setMinimumSectionSize(8);
    // The path column takes the width left over after the other columns are fitted.
    header_->setStretchColumn(ColPath);
    setHorizontalHeader(header_);
    // The header must be in place before the model is set, so it picks up the model's columns.
    setModel(model_);
    // The view's own sorting stays off (it would make the header unclickable
    // too): the list sorts by its own rules.
    header_->setSectionsClickable(true);
    // The header repeats the fitting after the view has sized a column to
    // its contents, with that column kept as the user asked for it.
    connect(header_, &QHeaderView::sectionHandleDoubleClicked, header_,
            [this](int column) { header_->fit(column); });
    // A click sorts through the list's own rules, see sortBy.
    connect(header_, &QHeaderView::sectionClicked, this, &ResultsListCtrl::sortBy);
    // The columns follow the rows they are measured by (the first screenful)
    // and a new set of rows.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        // Only rows added within the first kMeasuredRows refit the columns; rows appended further
        // down, say at 200, do not.
        if (first < kMeasuredRows)
            header_->fit();
    });
    connect(model_, &QAbstractItemModel::modelReset, header_, [this] { header_->fit(); });
    connect(model_, &ResultsModel::totalsChanged, this, [this] {
        refreshTotals();
        refreshCheckedTotals();
        refreshLinkCommands();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openRow(static_cast<std::size_t>(index.row()));
    });

    // Keep the selection as visible as while the list has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // Commands come before the appearance, which sets the base and text colours over the highlight
    // set above.
    createCommands();
    reloadAppearance(appearance);
}

int ResultsListCtrl::sizeHintForColumn(int column) const
{
    const QHeaderView* rows = verticalHeader();
    // The cache key is the top visible row, the viewport's height and whether the list is visible;
    // a hit skips Qt's measuring.
    const ColumnHintCache::Place place {std::max(rows->visualIndexAt(0), 0), viewport()->height(), isVisible()};
    if (std::optional<int> width = hints_->find(column, place))
        return *width;
    const int width = QTableView::sizeHintForColumn(column);
    // Qt measures the rows in view, then more around them up to the
    // precision; rows are of one height, so nothing past this is read.
    const int inView = place.height / std::max(rows->defaultSectionSize(), 1) + 1;
    hints_->store(column, place, width, place.top + inView + kMeasuredRows);
    return width;
}

void ResultsListCtrl::changeEvent(QEvent* event)
{
    // Text measures differently in another font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        hints_->clear();
    QTableView::changeEvent(event);
}

void ResultsListCtrl::sortBy(int column)
{
    // Clicks are ignored while sorting is off and for columns outside the model.
    if (!sortEnabled_ || column < 0 || column >= kColumnCount)
        return;
    // A second click on the same column reverses the order; a new column always starts ascending.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    header_->setSortState(column, sortAscending_);
    model_->sortRows(column, sortAscending_);
}

void ResultsListCtrl::clearSort()
{
    // No column is sorted, so the next click on any column sorts it ascending.
    sortColumn_ = -1;
    sortAscending_ = false;
    header_->setSortState(-1, false);
}

void ResultsListCtrl::reloadAppearance(const ListAppearance& appearance)
{
    appearance_ = appearance;
    model_->setAppearance(appearance);
    // A colour that follows the theme is taken from the application's palette
    // as it is now; the rows themselves carry no colour of their own then.
    const QPalette theme = QApplication::palette();
    QPalette colours = palette();
    // Only the Active and Inactive groups are set; the Disabled colours stay as they were.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base,
                         appearance.bkColor == kThemeColour ? theme.color(group, QPalette::Base)
                                                            : toQColor(appearance.bkColor));
        colours.setColor(group, QPalette::Text,
                         appearance.defaultColor == kThemeColour ? theme.color(group, QPalette::Text)
                                                                 : toQColor(appearance.defaultColor));
    }
    setPalette(colours);
    // Whether columns fit themselves is set first, then one fit is done at once.
    header_->setFitColumns(appearance.autoArrange);
    header_->fit();
}

void ResultsListCtrl::refreshTotals()
{
    QWidget* page = parentWidget();
    setLabel(page, id::TotalCount, QString::number(model_->list().totalCount()));
    setLabel(page, id::TotalSize, sizeText(model_->list().totalSizeOnDisk()));
    // The surplus copies label exists only for duplicates.
    if (model_->list().kind() == ResultKind::Duplicates)
        setLabel(page, id::SurplusCopiesSize,
                 text::qs(text::SurplusCopies)
                     .arg(QString::fromStdString(sizeInWords(surplusCopiesSize(model_->list())))));
}

void ResultsListCtrl::refreshCheckedTotals()
{
    QWidget* page = parentWidget();
    setLabel(page, id::CheckedCount, QString::number(model_->list().checkedCount()));
    setLabel(page, id::CheckedSize, sizeText(model_->list().checkedSizeOnDisk()));
}

// nullptr for an id never added, such as the link commands outside a duplicates list.
QAction* ResultsListCtrl::command(int id) const { return commands_.value(id, nullptr); }

std::vector<std::size_t> ResultsListCtrl::selectedRowIndexes() const
{
    std::vector<std::size_t> rows;
    if (!selectionModel())
        return rows;
    // Selection ranges may overlap or come in any order, so the rows are sorted and repeats
    // removed; without a selection model the vector is empty.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(static_cast<std::size_t>(row));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::optional<std::size_t> ResultsListCtrl::firstSelectedRow() const
{
    if (!selectionModel())
        return std::nullopt;
    std::optional<std::size_t> first;
    // The smallest top of all ranges, which need not be the current row.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const auto top = static_cast<std::size_t>(range.top());
        if (!first || top < *first)
            first = top;
    }
    return first;
}

QAction* ResultsListCtrl::addCommand(int id, const char* text, const IconNames& icons,
                                     int fallbackIcon)
{
    auto* action = withId(new QAction(text::qs(text), this), id);
    // The icon comes from the theme when it has one of the names, else from the style's fallback.
    action->setIcon(themeIcon(icons, static_cast<QStyle::StandardPixmap>(fallbackIcon), this));
    commands_.insert(id, action);
    return action;
}

void ResultsListCtrl::createCommands()
{
    struct Command {
        int id;
        const char* text;
        IconNames icons;  // theme names, the first one present wins
        QStyle::StandardPixmap fallback;
        void (ResultsListCtrl::*slot)();
    };
    const Command commands[] = {
        {id::CmdOpen, text::Open, {"document-open"}, QStyle::SP_DialogOpenButton,
         &ResultsListCtrl::openSelected},
        {id::CmdOpenFolder, text::OpenFolder, {"folder-open"}, QStyle::SP_DirOpenIcon,
         &ResultsListCtrl::openSelectedFolder},
        {id::CmdCopy, text::Copy, {"edit-copy"}, QStyle::SP_FileIcon,
         &ResultsListCtrl::copyChecked},
        {id::CmdMove, text::Move, {"go-jump", "edit-cut"}, QStyle::SP_ArrowForward,
         &ResultsListCtrl::moveChecked},
        {id::CmdCompress, text::Compress, {"package-x-generic", "archive"}, QStyle::SP_DriveHDIcon,
         &ResultsListCtrl::compressChecked},
        {id::CmdDeleteFolderContents, text::DeleteFolderContents, {"edit-delete"},
         QStyle::SP_TrashIcon, &ResultsListCtrl::deleteFolderContents},
        {id::CmdDelete, text::Delete, {"edit-delete"}, QStyle::SP_TrashIcon,
         &ResultsListCtrl::deleteChecked},
        {id::CmdMarkAll, text::MarkAllCommand, {"edit-select-all"}, QStyle::SP_DialogApplyButton,
         &ResultsListCtrl::markAll},
        {id::CmdClearAll, text::ClearAll, {"edit-clear-all", "edit-clear"},
         QStyle::SP_DialogResetButton, &ResultsListCtrl::clearAll},
        {id::CmdMark, text::Mark, {"checkbox-checked", "checkbox-checked-symbolic"},
         QStyle::SP_DialogYesButton, &ResultsListCtrl::markSelected},
        {id::CmdClear, text::Clear, {"checkbox", "checkbox-symbolic"}, QStyle::SP_DialogNoButton,
         &ResultsListCtrl::clearSelected},
        {id::CmdInvert, text::Invert, {"edit-select-invert", "object-flip-horizontal-symbolic"},
         QStyle::SP_BrowserReload, &ResultsListCtrl::invertMarks},
        {id::CmdFilter, text::FilterCommand, {"view-filter", "edit-find"},
         QStyle::SP_FileDialogContentsView, &ResultsListCtrl::runFilter},
        {id::CmdExport, text::Export, {"document-save-as", "document-save"},
         QStyle::SP_DialogSaveButton, &ResultsListCtrl::exportToText},
        {id::CmdRemoveFromList, text::RemoveFromList, {"list-remove"},
         QStyle::SP_DialogDiscardButton, &ResultsListCtrl::removeChecked},
        {id::CmdRefresh, text::Refresh, {"view-refresh"}, QStyle::SP_BrowserReload,
         &ResultsListCtrl::dropVanishedRows},
        {id::CmdProperties, text::Properties, {"document-properties"},
         QStyle::SP_FileDialogInfoView, &ResultsListCtrl::showSelectedProperties},
    };
    for (const Command& entry : commands) {
        QAction* action = addCommand(entry.id, entry.text, entry.icons, entry.fallback);
        connect(action, &QAction::triggered, this, entry.slot);
    }
    // Made after the main commands, so the link commands it adds come last.
    createMarkCopiesMenu();
    QAction* open = command(id::CmdOpen);
    // Open is shown bold as the context menu's default action.
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
}

QMenu* ResultsListCtrl::createContextMenu(QWidget* parent)
{
    const std::optional<std::size_t> first = firstSelectedRow();
    // No menu without a selected row inside the list.
    if (!first || *first >= model_->list().size())
        return nullptr;
    const auto status = platform::statPath(model_->list().row(*first).path);
    // A path that cannot be stat'ed is treated as a file.
    const bool folder = status && status->isFolder();

    auto* menu = withId(new QMenu(parent), folder ? id::FolderRowMenu : id::FileRowMenu);
    menu->addAction(command(id::CmdOpen));
    menu->setDefaultAction(command(id::CmdOpen));
    menu->addAction(command(id::CmdOpenFolder));
    menu->addSeparator();
    menu->addAction(command(id::CmdCopy));
    menu->addAction(command(id::CmdMove));
    // A folder row offers deleting its contents where a file row offers compressing.
    menu->addAction(command(folder ? id::CmdDeleteFolderContents : id::CmdCompress));
    menu->addAction(command(id::CmdDelete));
    menu->addSeparator();
    QMenu* marks = menu->addMenu(themeIcon({"checkbox-checked", "checkbox-checked-symbolic"},
                                           QStyle::SP_DialogYesButton, this),
                                 text::qs(text::MarkMenu));
    for (int commandId :
         {id::CmdMarkAll, id::CmdClearAll, id::CmdMark, id::CmdClear, id::CmdInvert})
        marks->addAction(command(commandId));
    if (QAction* copies = command(id::CmdMarkCopies))
        marks->addAction(copies);
    // The link commands go just before Delete, and only when the list has them.
    if (command(id::CmdHardLink)) {
        menu->insertAction(command(id::CmdDelete), command(id::CmdHardLink));
        menu->insertAction(command(id::CmdDelete), command(id::CmdShareData));
    }
    marks->addSeparator();
    marks->addAction(command(id::CmdFilter));
    QMenu* list = menu->addMenu(themeIcon({"view-list", "view-list-symbolic", "text-x-generic"},
                                          QStyle::SP_FileDialogListView, this),
                                text::qs(text::ListMenu));
    for (int commandId : {id::CmdExport, id::CmdRemoveFromList, id::CmdRefresh})
        list->addAction(command(commandId));
    menu->addSeparator();
    menu->addAction(command(id::CmdProperties));
    return menu;
}

void ResultsListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is deleted when this method returns, after exec has closed it.
    std::unique_ptr<QMenu> menu(createContextMenu(this));
    if (!menu)
        return;
    menu->exec(event->globalPos());
}

void ResultsListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Space with no modifier toggles the mark of the current row and is always consumed, so the
    // view's own Space handling never runs.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            const auto row = static_cast<std::size_t>(current.row());
            model_->setChecked(current.row(), !model_->list().row(row).checked);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex ResultsListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last row instead of the ends of the current row.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void ResultsListCtrl::markAll()
{
    model_->changeMarks([](ResultList& list) { dw::markAll(list); });
}

void ResultsListCtrl::clearAll()
{
    model_->changeMarks([](ResultList& list) { dw::clearAll(list); });
}

void ResultsListCtrl::markSelected()
{
    const std::vector<std::size_t> rows = selectedRowIndexes();
    model_->changeMarks([&rows](ResultList& list) { dw::markSelected(list, rows); });
}

void ResultsListCtrl::clearSelected()
{
    const std::vector<std::size_t> rows = selectedRowIndexes();
    model_->changeMarks([&rows](ResultList& list) { dw::clearSelected(list, rows); });
}

void ResultsListCtrl::invertMarks()
{
    model_->changeMarks([](ResultList& list) { dw::invertMarks(list); });
}

void ResultsListCtrl::removeChecked()
{
    // Rows are removed through changeRows directly, so the selection is not carried over by path.
    model_->changeRows([](ResultList& list) { dw::removeChecked(list); });
}

void ResultsListCtrl::openRow(std::size_t row)
{
    if (row >= model_->list().size())
        return;
    const std::string& path = model_->list().row(row).path;
    // The path is taken as UTF-8 for the URL; a row out of range was returned on above.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))));
}

void ResultsListCtrl::openSelected()
{
    // Only the first selected row is opened, however many are selected.
    if (const std::optional<std::size_t> row = firstSelectedRow())
        openRow(*row);
}

}  // namespace dw::ui
