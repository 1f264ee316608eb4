// The results list's commands that act on files or ask the user: the file
// operations, the filter, the export, the file manager's views.
#include "ui/results/list_commands.h"

#include "engine/operations/operation_texts.h"
#include "engine/results/list_filter.h"
#include "engine/results/marking.h"
#include "engine/results/text_export.h"
#include "engine/search/folder_walker.h"
#include "engine/texts.h"
#include "platform/file_status.h"
#include "platform/qsettings_store.h"
#include "ui/controls/column_chooser_dialog.h"
#include "ui/controls/file_dialog_folder.h"
#include "ui/controls/filter_dialog.h"
#include "ui/controls/ids.h"
#include "ui/controls/widget_ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/results/file_manager_link.h"
#include "ui/results/file_properties_dialog.h"
#include "ui/results/results_model.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QUrl>

#include <unordered_set>

namespace dw::ui {

namespace {

// The count done, the space given back and, when marked files were left
// alone because they changed since the search (or, for copies, their proof
// no longer held), each of them with the reason.
std::string summaryOf(const OperationReport& report, const char* countFormat, ResultKind kind)
{
    // Example: with 3 done and nothing held back, the text is the count line and the space lines
    // only.
    std::string lines = withCount(countFormat, report.done);
    for (const std::string& line : spaceLines(report))
        lines += '\n' + line;
    // Without held-back files the summary stops here, with no header.
    if (report.changed.empty() && report.noKeptCopy.empty())
        return lines;
    // A blank line parts the header from the counts; its wording depends on whether the list holds
    // duplicates.
    lines += std::string("\n\n") + (kind == ResultKind::Duplicates ? text::CopiesHeldBack : text::FilesHeldBack);
    for (const std::string& path : report.changed)
        lines += '\n' + std::string(dw::text::ChangedSinceSearch) + path;
    for (const std::string& path : report.noKeptCopy)
        lines += '\n' + std::string(dw::text::NoKeptCopyLeft) + path;
    return lines;
}

// Returns an empty string when the chooser is cancelled or gives no file; the caller takes that as
// cancel. The folder chosen is remembered for the next file dialog.
QString askExportFile(QWidget* parent)
{
    QFileDialog dialog(parent, text::qs(text::Export), fileDialogFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({text::qs(text::TextFileFilter), text::qs(text::AllFilesFilter)});
    // A name typed without a suffix gets ".txt" appended.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    rememberFileDialogChoice(dialog.selectedFiles().constFirst());
    return dialog.selectedFiles().constFirst();
}

}  // namespace

ResultsListCtrl::~ResultsListCtrl()
{
    // The worker runs on the job and queues calls to this object, so it is asked to stop and
    // joined before the job and the list go.
    if (compressJob_) {
        compressJob_->requestCancel();
        compressJob_->worker.join();
    }
}

void ResultsListCtrl::setProgressWindow(ProgressDialog* window) { progressWindow_ = window; }

const SearchSettings& ResultsListCtrl::currentSettings() const
{
    // Without settings the defaults are used; the static lives as long as the program, so the
    // reference stays valid.
    static const SearchSettings defaults;
    return settings_ ? *settings_ : defaults;
}

SettingsStore& ResultsListCtrl::folderStore()
{
    return folderStore_.get();
}

std::optional<std::string> ResultsListCtrl::selectedPath() const
{
    const std::optional<std::size_t> row = firstSelectedRow();
    // A selection that points past the list's end gives no path rather than a bad row.
    if (!row || *row >= model_->list().size())
        return std::nullopt;
    return model_->list().row(*row).path;
}

// prompts_, when set, asks every question; otherwise a GuiPrompts is made for this one call and
// destroyed on return. ownDeleteStyle picks its delete question style. The work runs inside
// changeRowsKeepingSelection, so the model is reset around it and the selection restored by path.
// The summary box is shown only when a report, its ran flag and a count format are all there; it
// is a warning when any file was held back.
void ResultsListCtrl::runOperation(bool ownDeleteStyle, const OperationWork& work, const OperationReport* report,
                                   const char* countFormat)
{
    std::unique_ptr<GuiPrompts> dialogs;
    OperationPrompts* prompts = prompts_;
    if (!prompts) {
        dialogs = std::make_unique<GuiPrompts>(
            window(), folderStore(),
            ownDeleteStyle ? GuiPrompts::DeleteStyle::Own : GuiPrompts::DeleteStyle::Desktop);
        prompts = dialogs.get();
    }
    FileOperations operations(*prompts);
    changeRowsKeepingSelection([&](ResultList& list) { work(operations, *prompts, list); });
    // Told once the rows are settled: the box must not wait inside a model reset.
    if (report && report->ran && countFormat)
        prompts->reportFinished(summaryOf(*report, countFormat, model_->list().kind()),
                                !report->changed.empty() || !report->noKeptCopy.empty());
}

void ResultsListCtrl::changeRowsKeepingSelection(const std::function<void(ResultList&)>& change)
{
    // Rows are remembered by path, since the change may remove or reorder them and indexes would
    // then point at other files.
    std::unordered_set<std::string> selected;
    for (std::size_t row : selectedRowIndexes())
        selected.insert(model_->list().row(row).path);
    model_->changeRows(change);
    // With nothing selected before, the selection the change left is not touched.
    if (selected.empty())
        return;
    // One range per run of rows, so that a large selection stays cheap.
    const ResultList& list = model_->list();
    QItemSelection selection;
    // Example: selected paths now on rows 2, 3, 4 and 7 give two ranges, 2 to 4 and 7 alone, each
    // across all columns.
    for (std::size_t first = 0; first < list.size(); ++first) {
        if (!selected.count(list.row(first).path))
            continue;
        std::size_t last = first;
        while (last + 1 < list.size() && selected.count(list.row(last + 1).path))
            ++last;
        selection.select(model_->index(static_cast<int>(first), 0),
                         model_->index(static_cast<int>(last), kColumnCount - 1));
        first = last;
    }
    // ClearAndSelect replaces whatever selection the reset left; the current index moves to the
    // first selected row without changing the selection again.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty())
        selectionModel()->setCurrentIndex(selection.first().topLeft(),
                                          QItemSelectionModel::NoUpdate);
}

// True only when at least one row is marked and none of the marked paths can be stat'ed; with no
// marks it is false, so deleteChecked goes on to the normal operation.
bool ResultsListCtrl::checkedFilesAllGone() const
{
    bool anyChecked = false;
    for (const ResultRow& row : model_->list().rows()) {
        if (!row.checked)
            continue;
        if (platform::statPath(row.path))
            return false;
        anyChecked = true;
    }
    return anyChecked;
}

void ResultsListCtrl::deleteChecked()
{
    // Nothing left to delete is worth saying, and the rows are worth dropping.
    if (checkedFilesAllGone()) {
        QMessageBox::information(window(), QString::fromUtf8(dw::text::DeleteCaption),
                                 text::qs(text::CheckedFilesGone));
        // The rows of the vanished marked files are dropped; the true flag is passed here, and
        // false from the Refresh command.
        changeRowsKeepingSelection(
            [](ResultList& list) { FileOperations::dropVanishedRows(list, true); });
        return;
    }
    const SearchSettings& settings = currentSettings();
    OperationReport report;
    // Files go to the trash only when the system's disk operations are used and the recycle bin is
    // chosen; this picks the wording of the count.
    const bool trash = settings.useSystemDiskOperations && settings.removeToRecycleBin;
    runOperation(
        !settings.useSystemDiskOperations,
        [&](FileOperations& operations, OperationPrompts&, ResultList& list) {
            // When copies_ is set, its list goes along to deleteChecked; otherwise it gets
            // nullptr.
            const ResultList* copies = copies_ ? &copies_->model_->list() : nullptr;
            report = operations.deleteChecked(list, settings, copies);
        },
        &report, trash ? dw::text::TrashedCount : dw::text::DeletedCount);
}

void ResultsListCtrl::deleteFolderContents()
{
    const SearchSettings& settings = currentSettings();
    // The row is taken before the operation, while indexes still match the selection.
    const std::optional<std::size_t> selected = firstSelectedRow();
    OperationReport report;
    const bool trash = settings.useSystemDiskOperations && settings.removeToRecycleBin;
    runOperation(
        !settings.useSystemDiskOperations,
        [&](FileOperations& operations, OperationPrompts&, ResultList& list) {
            report = operations.deleteFolderContents(list, selected, settings);
        },
        &report, trash ? dw::text::TrashedCount : dw::text::DeletedCount);
}

void ResultsListCtrl::copyChecked()
{
    // No report is passed, so copying ends without a summary box.
    runOperation(false, [](FileOperations& operations, OperationPrompts&, ResultList& list) {
        operations.copyChecked(list);
    });
}

void ResultsListCtrl::moveChecked()
{
    OperationReport report;
    runOperation(
        false,
        [&](FileOperations& operations, OperationPrompts&, ResultList& list) { report = operations.moveChecked(list); },
        &report, dw::text::MovedCount);
}

void ResultsListCtrl::compressChecked()
{
    // One compression at a time: a command while a job runs does nothing.
    if (compressJob_)
        return;
    // With the shared progress window the work moves to a worker thread; without it, it runs on
    // the GUI thread through runOperation.
    if (progressWindow_) {
        compressOnWorker();
        return;
    }
    std::size_t compressed = 0;
    CompressTally tally;
    runOperation(false, [&](FileOperations& operations, OperationPrompts& prompts,
                            ResultList& list) {
        compressed = operations.compressChecked(list, prompts.progress(), &tally);
    });
    Q_EMIT compressionFinished(compressed);
    tellCompression(tally);
}

void ResultsListCtrl::tellCompression(const CompressTally& tally)
{
    // A run where everything went well says nothing beyond the compressionFinished signal.
    if (tally.unsupported == 0 && tally.failed == 0 && tally.shared == 0)
        return;
    // Example: 5 compressed and 1 failed give two lines in an information box; with 0 compressed
    // the box is a warning.
    QString lines = text::qs(text::CompressedCount).arg(tally.compressed);
    if (tally.unsupported != 0)
        lines += QLatin1Char('\n') + text::qs(text::CompressUnsupported).arg(tally.unsupported);
    if (tally.failed != 0)
        lines += QLatin1Char('\n') + text::qs(text::CompressFailed).arg(tally.failed);
    // This text carries a "%d" placeholder rather than "%1", so it is replaced by hand.
    if (tally.shared != 0)
        lines += QLatin1Char('\n') + QString::fromUtf8(dw::text::SharedNotCompressed).replace(QLatin1String("%d"), QString::number(tally.shared));
    tell(lines, tally.compressed == 0);
}

void ResultsListCtrl::tell(const QString& text, bool warning)
{
    // With prompts_ set, the message goes through it instead of a message box.
    if (prompts_) {
        prompts_->reportFinished(text.toStdString(), warning);
        return;
    }
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, text::qs(text::ProgramName), text,
                    QMessageBox::Ok, window());
    box.exec();
}

void ResultsListCtrl::compressOnWorker()
{
    const ResultList& list = model_->list();
    // No marks: the finished signal comes at once and no thread starts.
    if (list.checkedCount() == 0) {
        Q_EMIT compressionFinished(0);
        return;
    }
    auto job = std::make_unique<CompressJob>(this, prompts_);
    std::vector<ResultRow> copies;
    // Example: marks on rows 1 and 4 give the job two rows and origin {1, 4}, the way back to the
    // list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list.row(i).checked)
            continue;
        copies.push_back(list.row(i));
        job->origin.push_back(i);
    }
    job->rows = ResultList(list.kind(), list.appearance());
    job->rows.appendRows(std::move(copies));
    // The job is stored before the thread starts, so queued progress calls and a second compress
    // command find it.
    compressJob_ = std::move(job);
    progressWindow_->begin(QString::fromUtf8(dw::text::CompressCaption));
    CompressJob* running = compressJob_.get();
    // The worker touches only the job; its last act queues finishCompression to the GUI thread.
    running->worker = std::thread([this, running] {
        running->run();
        QMetaObject::invokeMethod(this, [this] { finishCompression(); }, Qt::QueuedConnection);
    });
}

void ResultsListCtrl::relayProgress(void (Progress::*set)(const std::string&),
                                    const std::string& text)
{
    // Progress arriving after the job ended or the window closed is dropped.
    if (!compressJob_ || !progressWindow_)
        return;
    dw::Progress& shown = progressWindow_->progress();
    // The position is read from the job's atomic counter here, on the GUI thread, with each text.
    shown.setPosition(compressJob_->position.load(std::memory_order_relaxed));
    (shown.*set)(text);
    // A cancel pressed in the window reaches the worker through the job on the next text.
    if (shown.cancelled())
        compressJob_->requestCancel();
}

void ResultsListCtrl::finishCompression()
{
    // Taking the job out first clears compressJob_, so late progress calls are ignored and a new
    // compression may start.
    std::unique_ptr<CompressJob> job = std::move(compressJob_);
    // The worker queued this call as its last act, so the join waits only for the thread to end.
    job->worker.join();
    // A row that went or moved meanwhile is left as it is.
    changeRowsKeepingSelection([&job](ResultList& list) {
        for (std::size_t i = 0; i < job->rows.size(); ++i) {
            const ResultRow& done = job->rows.row(i);
            const std::size_t at = job->origin[i];
            // Index and path must both still match; otherwise the list changed meanwhile and that
            // result is dropped.
            if (at >= list.size() || list.row(at).path != done.path)
                continue;
            list.setTextColour(at, done.textColour);
            list.setSizeOnDisk(at, done.sizeOnDisk);
        }
    });
    if (progressWindow_)
        progressWindow_->end();
    Q_EMIT compressionFinished(job->compressed);
    tellCompression(job->tally);
}

void ResultsListCtrl::dropVanishedRows()
{
    changeRowsKeepingSelection(
        [](ResultList& list) { FileOperations::dropVanishedRows(list, false); });
}

void ResultsListCtrl::createMarkCopiesMenu()
{
    // Only a duplicates list has copies to mark.
    if (model_->list().kind() != ResultKind::Duplicates)
        return;
    markCopiesMenu_ = new QMenu(text::qs(text::MarkCopies), this);
    QAction* entry =
        addCommand(id::CmdMarkCopies, text::MarkCopies, {"checkbox-mixed", "checkbox-mixed-symbolic"},
                   QStyle::SP_DialogApplyButton);
    entry->setMenu(markCopiesMenu_);
    struct Choice {
        int id;
        const char* text;
        KeepRule keep;
    };
    const Choice choices[] = {
        {id::CmdKeepFirstCopy, text::KeepFirstCopy, KeepRule::First},
        {id::CmdKeepOldestCopy, text::KeepOldestCopy, KeepRule::Oldest},
        {id::CmdKeepNewestCopy, text::KeepNewestCopy, KeepRule::Newest},
        {id::CmdKeepShortestCopy, text::KeepShortestCopy, KeepRule::Shortest},
    };
    for (const Choice& choice : choices) {
        auto* action = withId(markCopiesMenu_->addAction(text::qs(choice.text)), choice.id);
        // Stored in commands_ as well, so command() finds each choice by its id.
        commands_.insert(choice.id, action);
        connect(action, &QAction::triggered, this, [this, keep = choice.keep] { markCopies(keep); });
    }
    createLinkCommands();
}

void ResultsListCtrl::markCopies(KeepRule keep)
{
    // Rows carry the paths the search resolved; a kept folder named through a link matches them too.
    const std::vector<std::string> keepIn = resolvedExclusions(currentSettings().keepInDirs);
    // Only marks change, so the rows and selection stay as they are.
    model_->changeMarks([keep, &keepIn](ResultList& list) { dw::markCopies(list, keep, keepIn); });
}

void ResultsListCtrl::runFilter()
{
    // An empty list opens no filter.
    if (model_->list().empty())
        return;
    FilterDialog dialog(folderStore(), window());
    // The dialog is prefilled from the list and the first selected row, if any.
    dialog.setRequest(filterPrefill(model_->list(), firstSelectedRow()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const FilterRequest& request = dialog.request();
    auto apply = [&request](ResultList& list) { dw::runFilter(list, request); };
    // Removing filters change the rows and so keep the selection by path; the others only change
    // marks.
    const bool removes = request.action == FilterAction::Remove ||
                         request.action == FilterAction::RemoveExcept;
    if (removes)
        changeRowsKeepingSelection(apply);
    else
        model_->changeMarks(apply);
}

void ResultsListCtrl::exportToText()
{
    // askSaveFile_, when set, replaces the file chooser.
    const QString file = askSaveFile_ ? askSaveFile_(window()) : askExportFile(window());
    if (file.isEmpty())
        return;
    // Closed without OK the chooser keeps every column.
    ColumnChooserDialog chooser(columnTitles(), window());
    chooser.exec();
    const ExportStatus status =
        dw::exportToText(QFile::encodeName(file).toStdString(), model_->list(),
                         columnsForTitles(chooser.titles()));
    // Only a file that cannot be created is reported; other statuses end silently.
    if (status == ExportStatus::CannotCreate)
        QMessageBox::critical(window(), text::qs(text::ProgramName),
                              QString::fromUtf8(dw::text::CannotCreateFile));
}

void ResultsListCtrl::openSelectedFolder()
{
    const std::optional<std::string> path = selectedPath();
    if (!path)
        return;
    const std::string::size_type slash = path->rfind('/');
    // Example: "/home/a/f.txt" gives "/home/a"; "/f.txt", whose slash is first, and a path without
    // a slash both give "/".
    const std::string folder =
        slash == 0 || slash == std::string::npos ? "/" : path->substr(0, slash);
    // The file manager is asked to show the item; the callback opens the parent folder instead,
    // through openFolder_ when set, and warns when nothing opened it.
    fileManager_->showItem(*path, [this, folder] {
        const QString shown = QFile::decodeName(folder.c_str());
        const QUrl url = QUrl::fromLocalFile(shown);
        const bool opened = openFolder_ ? openFolder_(url) : QDesktopServices::openUrl(url);
        if (!opened)
            tell(text::qs(text::NoFileManager).arg(shown), true);
    });
}

void ResultsListCtrl::showSelectedProperties()
{
    const std::optional<std::string> path = selectedPath();
    if (!path)
        return;
    // The callback shows the program's own properties window, not modal, deleted when closed.
    fileManager_->showItemProperties(*path, [this, path = *path] {
        auto* dialog = new FilePropertiesDialog(path, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
}

}  // namespace dw::ui
