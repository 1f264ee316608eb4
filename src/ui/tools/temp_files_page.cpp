/*
 * Lists the cleanup targets in a checkable tree widget, counts their sizes on a worker thread, and
 * empties the folders of the checked rows. refresh rebuilds the rows and starts a count. The
 * worker sizes its own copy of the rows and queues each result back to the GUI thread, tagged with
 * the generation it started under. stopCount cancels and joins the worker and then bumps
 * generation_, so every result queued before that fails the generation check in showSize and
 * finishCount. emptyChecked stops the count, collects entries from the checked rows' folders,
 * removes them, and refreshes. The columns are refitted whenever the list's viewport is resized.
 */
#include "ui/tools/temp_files_page.h"

#include "engine/tools/temp_cleaning.h"
#include "engine/results/result_list.h"
#include "platform/qsettings_store.h"
#include "ui/controls/anchor_layout.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/gui_prompts.h"

#include <QFileIconProvider>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace dw::ui {

namespace {

// The page's size in dialog units. The list takes the top 164 units, and the buttons sit at 167
// with a height of 14, ending at 181 inside the page's 182.
constexpr int kPageWidth = 345;
constexpr int kPageHeight = 182;
constexpr int kSizeColumn = 1;
// Must match the three header labels and the three designed widths in fitColumns.
constexpr int kColumnCount = 3;

}  // namespace

TempFilesPage::TempFilesPage(QWidget* parent) : QWidget(parent), anchors_(new AnchorLayout(this))
{
    withId(this, id::TempFilesPage);
    const DialogUnits du(font());
    resize(du.size(kPageWidth, kPageHeight));

    list_ = withId(new QTreeWidget(this), id::ToolList);
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({text::qs(text::ColumnTitle), text::qs(text::ColumnSize), text::qs(text::ColumnDescription)});
    list_->setGeometry(du.rect(0, 0, kPageWidth, 164));
    list_->header()->setStretchLastSection(false);
    // Watched so that eventFilter can refit the columns on each viewport resize.
    list_->viewport()->installEventFilter(this);
    anchors_->add(list_, AnchorLayout::All);

    auto* refreshButton = withId(new QPushButton(text::qs(text::Refresh), this), id::RefreshButton);
    auto* deleteButton = withId(new QPushButton(text::qs(text::DeleteContents), this), id::DeleteContentsButton);
    // Buttons are placed right to left from the page's right edge: Refresh rightmost, then Delete
    // Contents to its left with a gap of 4 units. Each is at least 75 units wide, or wider if its
    // text needs it.
    int right = du.x(kPageWidth);
    for (QPushButton* button : {refreshButton, deleteButton}) {
        button->setAutoDefault(false);
        const int width = std::max(du.x(75), button->sizeHint().width());
        right -= width;
        button->setGeometry(right, du.y(167), width, du.y(14));
        right -= du.x(4);
        anchors_->add(button, AnchorLayout::Right | AnchorLayout::Bottom);
    }
    connect(refreshButton, &QPushButton::clicked, this, &TempFilesPage::refresh);
    connect(deleteButton, &QPushButton::clicked, this, &TempFilesPage::emptyChecked);
}

// The worker captures this, so it is cancelled and joined before the members go.
TempFilesPage::~TempFilesPage() { stopCount(); }

void TempFilesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sizing walks whole folders: done when the page is first looked at, not at start-up.
    if (!shown_) {
        shown_ = true;
        refresh();
    }
}

void TempFilesPage::refresh()
{
    // Set here too, so that a refresh made before the first show is not repeated by showEvent.
    shown_ = true;
    // Any running count is stopped and its queued results are outdated before rows_ is replaced.
    stopCount();
    // Listing the rows only looks at their folders; the walk is the count's.
    rows_ = cleanupTargets(environment_ ? *environment_ : CleanupEnvironment::fromProcess(), false);
    list_->clear();
    QFileIconProvider icons;
    for (const CleanupTarget& row : rows_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(row.name));
        item->setText(kSizeColumn, text::qs(text::TempSizeCounting));
        item->setText(2, QString::fromStdString(row.description));
        item->setToolTip(2, item->text(2));  // the last column is cut in a narrow window
        // A row's first folder gives its tooltip and its icon.
        item->setToolTip(0, QString::fromStdString(row.folders.front()));
        item->setIcon(0, icons.icon(QFileInfo(QString::fromStdString(row.folders.front()))));
        // Check boxes are cleared on every refresh, so a delete only acts on rows checked since
        // the last rebuild.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    // Fitted while every size cell holds the counting placeholder; each arriving size refits
    // again.
    fitColumns();
    startCount();
}

// The count is stopped first, so no size arrives for a list that is now empty.
void TempFilesPage::clearRows()
{
    stopCount();
    rows_.clear();
    list_->clear();
}

// Refits when the viewport is resized, then hands the event on so it is not swallowed.
bool TempFilesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Example: a viewport 516 wide gives available 500 and widths 100, 100 and 300. With available 333
// the widths are 66, 66 and 199, and the 2 lost to rounding go to the description, which ends at
// 201. The name and size columns may then grow to their contents, taken from the description. The
// description never goes below its header's size hint, so the total can exceed available.
void TempFilesPage::fitColumns()
{
    constexpr int kDesigned[kColumnCount] = {100, 100, 300};
    constexpr int kScrollBarRoom = 16;
    const int available = list_->viewport()->width() - kScrollBarRoom;
    // A viewport not yet laid out, or narrower than the scroll bar room, leaves the widths as they
    // are.
    if (available <= 0)
        return;
    int widths[kColumnCount];
    int given = 0;
    for (int column = 0; column < kColumnCount; ++column) {
        widths[column] = available * kDesigned[column] / 500;
        given += widths[column];
    }
    widths[kColumnCount - 1] += available - given;
    // What the name and the size need to be read whole, their titles too.
    QHeaderView* header = list_->header();
    for (int column : {0, kSizeColumn}) {
        // Used only to measure: the width it sets is replaced by setColumnWidth below.
        list_->resizeColumnToContents(column);  // measures the rows and the title
        const int needed = list_->columnWidth(column);
        const int more = std::max(0, needed - widths[column]);
        widths[column] += more;
        widths[kColumnCount - 1] -= more;
    }
    widths[kColumnCount - 1] = std::max(widths[kColumnCount - 1], header->sectionSizeHint(kColumnCount - 1));
    for (int column = 0; column < kColumnCount; ++column)
        list_->setColumnWidth(column, widths[column]);
}

// The cancel flag is reset before the worker starts, since stopCount left it set. The generation
// is captured so that every call the worker queues can be checked against the page's current one.
void TempFilesPage::startCount()
{
    counting_ = true;
    const unsigned generation = generation_;
    countProgress_.cancel.store(false, std::memory_order_relaxed);
    // The worker gets its own copy: the rows belong to the window's thread.
    counter_ = std::thread([this, generation, rows = rows_]() mutable {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A false return ends the worker without finishCount, so counting_ stays as stopCount
            // left it.
            if (!sizeCleanupTarget(rows[i], &countProgress_))
                return;
            // Each counted row is moved into its queued call, so the worker's copy of it is spent
            // there.
            QMetaObject::invokeMethod(
                this, [this, generation, i, row = std::move(rows[i])] { showSize(generation, i, row); },
                Qt::QueuedConnection);
        }
        // Queued after every size from the same thread to the same object, so it is delivered
        // after all of them and sizesCounted means every size is shown.
        QMetaObject::invokeMethod(this, [this, generation] { finishCount(generation); }, Qt::QueuedConnection);
    });
}

// Safe with no worker running: the join is skipped, but the generation is still bumped.
void TempFilesPage::stopCount()
{
    countProgress_.requestCancel();
    if (counter_.joinable())
        counter_.join();
    ++generation_;
    counting_ = false;
}

// Runs on the GUI thread. The row bound guards against a list that was rebuilt or cleared under
// the same generation.
void TempFilesPage::showSize(unsigned generation, std::size_t row, const CleanupTarget& counted)
{
    if (generation != generation_ || row >= rows_.size())
        return;
    rows_[row].size = counted.size;
    rows_[row].folderSizes = counted.folderSizes;
    if (QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row))) {
        item->setText(kSizeColumn, QString::fromStdString(FormatSize(counted.size, 3)));
        // A longer size text may need a wider size column.
        fitColumns();
    }
}

void TempFilesPage::finishCount(unsigned generation)
{
    if (generation != generation_)
        return;
    counting_ = false;
    Q_EMIT sizesCounted();
}

void TempFilesPage::emptyChecked()
{
    // What is deleted comes from the rows' folders, never from the sizes;
    // the count stops so that it does not walk what is being emptied.
    stopCount();
    std::vector<std::string> folders;
    // Bounded by both counts, so a list and rows_ that differ in length cannot index past rows_.
    for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(rows_.size()); ++i)
        if (list_->topLevelItem(i)->checkState(0) == Qt::Checked)
            folders.insert(folders.end(), rows_[i].folders.begin(), rows_[i].folders.end());
    // rules_ is called once here, and called again inside removeCollected when the removal starts.
    const std::vector<CollectedEntry> entries = collectTargets(folders, rules_());
    // Defaults are used when no settings were given.
    static const SearchSettings defaults;
    const SearchSettings& settings = settings_ ? *settings_ : defaults;
    if (!entries.empty()) {
        // The dialogs live only for this delete. The settings store behind them is made on first
        // need and then kept.
        std::unique_ptr<GuiPrompts> dialogs;
        OperationPrompts* prompts = prompts_;
        if (!prompts) {
            if (!store_)
                store_ = std::make_unique<platform::QSettingsStore>(
                    platform::QSettingsStore::forUser(platform::executableBaseName()));
            dialogs = std::make_unique<GuiPrompts>(window(), *store_,
                                                   settings.useSystemDiskOperations ? GuiPrompts::DeleteStyle::Desktop
                                                                                    : GuiPrompts::DeleteStyle::Own);
            prompts = dialogs.get();
        }
        // Entries go to the Trash only when the settings ask for both the system's disk operations
        // and the recycle bin; otherwise they are deleted.
        const bool toTrash = settings.useSystemDiskOperations && settings.removeToRecycleBin;
        // Each entry is judged again as it goes, by the clock of then.
        removeCollected(entries, rules_(), toTrash ? TempDisposal::Trash : TempDisposal::Delete, *prompts);
    }
    // Runs even when nothing was collected: the rows are rebuilt, the checks cleared, and the
    // sizes counted again.
    refresh();
}

}  // namespace dw::ui
