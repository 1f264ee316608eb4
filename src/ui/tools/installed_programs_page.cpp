/*
 * Shows the installed programs in a list widget whose rows match programs_ one to one. refresh
 * fills both, the first time on first show. The buttons call uninstallSelected,
 * removeSelectedEntry and refresh. Uninstalling asks through question_, adding the package
 * manager's plan when it gets one on a worker thread, then starts the command. It waits in a local
 * event loop that drops user input, while waiting_ and the disabled page block re-entry. folders_
 * and lookup_ default to the environment and the system lookup, and the setters can replace them.
 */
#include "ui/tools/installed_programs_page.h"

#include "platform/processes.h"
#include "ui/controls/anchor_layout.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QStringList>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace dw::ui {

namespace {

// The page size is in dialog units; DialogUnits turns it into pixels for the current font.
constexpr int kPageWidth = 345;
constexpr int kPageHeight = 182;

}  // namespace

InstalledProgramsPage::InstalledProgramsPage(QWidget* parent)
    : QWidget(parent), anchors_(new AnchorLayout(this)), lookup_(std::make_unique<SystemOriginLookup>())
{
    withId(this, id::InstalledProgramsPage);
    const DialogUnits du(font());
    resize(du.size(kPageWidth, kPageHeight));

    list_ = withId(new QListWidget(this), id::ToolList);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setGeometry(du.rect(0, 0, kPageWidth, 164));
    anchors_->add(list_, AnchorLayout::All);

    auto* uninstall = withId(new QPushButton(text::qs(text::Uninstall), this), id::UninstallButton);
    auto* removeEntry = withId(new QPushButton(text::qs(text::RemoveEntry), this), id::RemoveEntryButton);
    auto* refreshButton = withId(new QPushButton(text::qs(text::Refresh), this), id::ProgramsRefreshButton);
    int left = 0;
    // The two left buttons run left to right, each at least 75 units wide and 4 units apart.
    for (QPushButton* button : {uninstall, removeEntry}) {
        button->setAutoDefault(false);
        const int width = std::max(du.x(75), button->sizeHint().width());
        button->setGeometry(left, du.y(167), width, du.y(14));
        left += width + du.x(4);
        anchors_->add(button, AnchorLayout::Bottom);
    }
    refreshButton->setAutoDefault(false);
    const int refreshWidth = std::max(du.x(60), refreshButton->sizeHint().width());
    // Refresh is pinned to the right edge and keeps that edge through AnchorLayout.
    refreshButton->setGeometry(du.x(kPageWidth) - refreshWidth, du.y(167), refreshWidth, du.y(14));
    anchors_->add(refreshButton, AnchorLayout::Right | AnchorLayout::Bottom);

    // The default question is a modal QMessageBox; setQuestion replaces it.
    question_ = [this](const QString& text) {
        return QMessageBox::question(window(), text::qs(text::ProgramName), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    connect(uninstall, &QPushButton::clicked, this, &InstalledProgramsPage::uninstallSelected);
    connect(removeEntry, &QPushButton::clicked, this, &InstalledProgramsPage::removeSelectedEntry);
    connect(refreshButton, &QPushButton::clicked, this, &InstalledProgramsPage::refresh);
}

InstalledProgramsPage::~InstalledProgramsPage() = default;

void InstalledProgramsPage::setOriginLookup(std::unique_ptr<OriginLookup> lookup) { lookup_ = std::move(lookup); }

void InstalledProgramsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Finding the origins asks the package manager: done when the page is first looked at.
    if (!shown_)
        refresh();
}

const platform::ApplicationFolders& InstalledProgramsPage::folders()
{
    // The folders are read from the environment once, unless setFolders already gave them.
    if (!folders_)
        folders_ = platform::ApplicationFolders::fromEnvironment();
    return *folders_;
}

void InstalledProgramsPage::refresh()
{
    // shown_ is set here, so a refresh made before the first show also stops the automatic one.
    shown_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // This call blocks the GUI thread, so the wait cursor covers it.
    programs_ = installedPrograms(folders(), *lookup_);
    list_->clear();
    // Item i describes programs_[i]. selectedRow and dropRow rely on this match.
    for (const UninstallEntry& program : programs_) {
        auto* item = new QListWidgetItem(QString::fromStdString(program.displayName), list_);
        item->setToolTip(QString::fromStdString(commandText(program.uninstallCommand)));
    }
    QApplication::restoreOverrideCursor();
}

std::optional<int> InstalledProgramsPage::selectedRow() const
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const int row = list_->row(selected.first());
    // A row outside programs_ counts as no selection.
    if (row < 0 || row >= static_cast<int>(programs_.size()))
        return std::nullopt;
    return row;
}

void InstalledProgramsPage::dropRow(int row)
{
    // takeItem only unlinks the item, so it is deleted here. Both sides shrink together, which
    // keeps rows matched.
    delete list_->takeItem(row);
    programs_.erase(programs_.begin() + row);
}

void InstalledProgramsPage::waitFor(pid_t pid)
{
    QEventLoop loop;
    QTimer poll;
    // The process is polled every 50 ms. ExcludeUserInputEvents lets the window repaint but drops
    // clicks and keys.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (platform::finishedProcess(pid))
            loop.quit();
    });
    poll.start(50);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::optional<std::vector<std::string>> InstalledProgramsPage::planOf(const CommandLine& command)
{
    // The package manager takes a second or more to plan: it works on a
    // thread of its own while the window stays painted and takes no input.
    std::optional<std::vector<std::string>> plan;
    // The flag is set by the worker and read by the GUI thread's timer. `plan` is read only after
    // join.
    std::atomic<bool> done{false};
    waiting_ = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        plan = lookup_->removalPlan(command);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(20);
    // When the worker has already finished, the loop is skipped; otherwise quit could never come.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The lambda captures locals by reference, so the thread must be joined before they go out of
    // scope.
    worker.join();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    waiting_ = false;
    return plan;
}

void InstalledProgramsPage::uninstallSelected()
{
    const std::optional<int> row = selectedRow();
    if (!row || waiting_)
        return;
    // This is a copy, because programs_ may change during the waits below.
    const UninstallEntry program = programs_[static_cast<std::size_t>(*row)];
    const QString name = QString::fromStdString(program.displayName);
    // The package managers run without asking (there is no terminal to answer
    // them), so the question is ours.
    const QString command = QString::fromStdString(commandText(program.uninstallCommand));
    QString question = text::qs(text::UninstallQuestion).arg(name, command);
    // The package manager's own plan: what else the removal takes along.
    if (const auto plan = planOf(program.uninstallCommand)) {
        QStringList lines;
        for (const std::string& line : *plan)
            lines << QString::fromStdString(line);
        question += plan->empty() ? text::qs(text::UninstallPlanUnknown)
                                  : text::qs(text::UninstallPlan).arg(lines.join(QLatin1Char('\n')));
    }
    if (!question_(question))
        return;
    int error = 0;
    const std::optional<pid_t> pid = platform::startProcess(program.uninstallCommand, error);
    // When the command cannot start, removing just the entry is offered instead. The row goes only
    // when that removal succeeds.
    if (!pid) {
        if (question_(text::qs(text::UninstallFailed).arg(name)) && removeProgramEntry(program.entry, folders()))
            dropRow(*row);
        return;
    }
    waiting_ = true;
    setEnabled(false);
    waitFor(*pid);
    setEnabled(true);
    waiting_ = false;
    // The rows may have been rebuilt meanwhile; find the program again by its id.
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        if (programs_[i].entry.id != program.entry.id)
            continue;
        // An entry still on the desktop's list means the removal did not finish, so the row stays.
        if (!entryStillListed(program.entry.id, folders()))
            dropRow(static_cast<int>(i));
        break;
    }
}

void InstalledProgramsPage::removeSelectedEntry()
{
    const std::optional<int> row = selectedRow();
    if (!row || waiting_)
        return;
    const UninstallEntry& program = programs_[static_cast<std::size_t>(*row)];
    if (!question_(text::qs(text::RemoveEntryQuestion).arg(QString::fromStdString(program.displayName))))
        return;
    // The row is dropped only when the entry was actually removed.
    if (removeProgramEntry(program.entry, folders()))
        dropRow(*row);
}

}  // namespace dw::ui
