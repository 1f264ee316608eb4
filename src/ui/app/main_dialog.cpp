/*
 * Builds the program's window (tool buttons, result and tool tabs, tray icon and the shared
 * progress window) and drives a search through it. startSearch gives the settings, the request and
 * a SpaceMapper observer to the SearchRunner, which sends rows through QueuedRowSink into the four
 * result models. onSearchFinished flushes the sink, hands the space map to its page and shows the
 * statistics. The settings are loaded once in the constructor and lent by pointer to the pages, so
 * showPreferences refuses while any job runs. The window's geometry is read when it opens and
 * written once on quit, which cancels and waits for every worker before leaving the event loop.
 */
#include "ui/app/main_dialog.h"

#include "engine/texts.h"
#include "platform/qsettings_store.h"
#include "ui/app/about_dialog.h"
#include "ui/app/desktop_notifier.h"
#include "ui/app/help_window.h"
#include "ui/app/tool_bar_button.h"
#include "ui/app/session_commands.h"
#include "ui/app/app_icon.h"
#include "ui/app/tray_icon.h"
#include "ui/app/window_placement.h"
#include "ui/controls/anchor_layout.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/queued_row_sink.h"
#include "ui/results/results_list_ctrl.h"
#include "ui/results/results_page.h"
#include "ui/search/progress_dialog.h"
#include "ui/search/search_parameters_dialog.h"
#include "ui/search/search_runner.h"
#include "ui/search/statistics_dialog.h"
#include "ui/settings/preferences_command.h"
#include "ui/space/space_page.h"
#include "ui/space/space_search_options.h"
#include "ui/tools/installed_programs_page.h"
#include "ui/tools/recycle_bin_cleaner.h"
#include "ui/tools/system_info_page.h"
#include "ui/tools/temp_files_page.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace dw::ui {

namespace {

// Tab order of the four result kinds.
constexpr std::array<dw::ResultKind, dw::kResultKindCount> kTabKinds = {
    dw::ResultKind::ByMask, dw::ResultKind::BySize, dw::ResultKind::Duplicates, dw::ResultKind::Old};

// Gives the tab title of a result kind; "" is reached only for a value outside the enum.
const char* tabTitle(dw::ResultKind kind)
{
    switch (kind) {
    case dw::ResultKind::ByMask:
        return text::TabByMask;
    case dw::ResultKind::BySize:
        return text::TabBySize;
    case dw::ResultKind::Duplicates:
        return text::TabDuplicates;
    case dw::ResultKind::Old:
        return text::TabOld;
    }
    return "";
}

// Where the main window's last geometry is kept.
const std::string kWindowSection = "Window";
const std::string kGeometryValue = "Geometry";
const std::string kMaximizedValue = "Maximized";

// The theme's icon, with a fallback from the style so a button never shows blank.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

}  // namespace

// The order of steps matters. The settings are loaded before the pages that keep a pointer to
// them. buildToolButtons makes anchors_, which buildTabs uses. progress_ exists before buildTabs
// hands it to the lists. placeOnScreen measures the tab bar, so it runs after buildTabs.
MainDialog::MainDialog(QWidget* parent) : QWidget(parent, Qt::Window)
{
    withId(this, id::MainDialog);
    setWindowTitle(text::qs(text::ProgramName));
    setWindowIcon(appIcon());

    {
        // The store lives only for the load, inside its own block.
        auto store = dw::platform::QSettingsStore::forUser(dw::platform::executableBaseName());
        settings_.load(store);
    }

    DialogUnits du(font());
    // The size is in dialog units, so it grows with the font. The pixel minimum is later passed
    // through fittingMinimum with the screen's available area.
    resize(du.size(354, 244));
    setMinimumSize(540, 425);
    buildToolButtons();

    progress_ = new ProgressDialog(this);
    progress_->hide();
    buildTabs();
    placeOnScreen();

    tray_ = new TrayIcon(this);
    progress_->setBackgroundHidesOwner(tray_->available());
    connect(tray_, &TrayIcon::openRequested, this, &MainDialog::restoreFromTray);
    connect(tray_, &TrayIcon::exitRequested, this, &MainDialog::quit);
    connect(progress_, &ProgressDialog::phaseChanged, tray_, &TrayIcon::setTip);
    notice_ = new SearchEndNotice(this, progress_, tray_);

    runner_ = new SearchRunner(this);
    connect(runner_, &SearchRunner::finished, this, &MainDialog::onSearchFinished);
}

// Stops the search thread and the space page's work while the child widgets they report to still
// exist; those children are destroyed only after this body returns.
MainDialog::~MainDialog()
{
    runner_->cancelAndWait();
    space_->cancelAndWait();
}

void MainDialog::buildToolButtons()
{
    DialogUnits du(font());
    anchors_ = new AnchorLayout(this);
    struct ButtonInfo {
        int id;
        const char* text;
        const char* icon;
        QStyle::StandardPixmap fallback;
    };
    const ButtonInfo left[] = {
        {id::SearchButton, text::Search, "system-search", QStyle::SP_FileDialogContentsView},
        {id::PreferencesButton, text::Preferences, "preferences-system", QStyle::SP_FileDialogDetailedView},
        {id::EmptyTrashButton, text::EmptyTrash, "user-trash-full", QStyle::SP_TrashIcon},
    };
    const ButtonInfo right[] = {
        {id::HelpButton, text::Help, "help-browser", QStyle::SP_DialogHelpButton},
        {id::AboutButton, text::About, "help-about", QStyle::SP_MessageBoxInformation},
    };
    // Pointer over a button: the button face lightened by 0x1E in every channel.
    QColor face = palette().color(QPalette::Button);
    // 0x1E is 30 per channel, clamped at 255. A face of (200, 200, 200) hovers as (230, 230, 230),
    // and (240, 240, 240) hovers as (255, 255, 255).
    QColor hover(std::min(255, face.red() + 0x1E), std::min(255, face.green() + 0x1E),
                 std::min(255, face.blue() + 0x1E));
    auto make = [&](const ButtonInfo& info) {
        auto* button = withId(new ToolBarButton(this), info.id);
        button->setText(text::qs(info.text));
        button->setIcon(themeIcon(info.icon, info.fallback, this));
        button->setIconSize(QSize(du.y(20), du.y(20)));
        button->setHoverColour(hover);
        button->setFocusPolicy(Qt::StrongFocus);
        // Designed 49 x 40 dialog units; wider where the Russian text needs it.
        int width = std::max(du.x(49), button->fontMetrics().horizontalAdvance(button->text()) + du.x(6));
        button->resize(width, du.y(40));
        return button;
    };
    // The left buttons are packed from x 0 with a gap of one dialog unit and are not anchored, so
    // they stay at the left edge.
    int x = 0;
    for (const ButtonInfo& info : left) {
        QToolButton* button = make(info);
        button->move(x, du.y(1));
        x += button->width() + du.x(1);
    }
    // The right buttons are laid out from the designed width leftwards, going through `right`
    // backwards so its last entry ends up rightmost. They are anchored Right so they follow the
    // edge when the window is resized.
    int rightEdge = du.x(354);
    for (auto it = std::rbegin(right); it != std::rend(right); ++it) {
        QToolButton* button = make(*it);
        rightEdge -= button->width();
        button->move(rightEdge, du.y(1));
        rightEdge -= du.x(1);
        anchors_->add(button, AnchorLayout::Right);
    }

    auto* search = findById<ToolBarButton>(this, id::SearchButton);
    searchMenu_ = new QMenu(search);
    QAction* newSearch = searchMenu_->addAction(text::qs(text::NewSearch));
    // Each action's object name is its command id as a number, so it can be found by id.
    newSearch->setObjectName(QString::number(id::CmdNewSearch));
    connect(newSearch, &QAction::triggered, this, &MainDialog::newSearch);
    QAction* load = searchMenu_->addAction(text::qs(text::LoadResults));
    load->setObjectName(QString::number(id::CmdLoadResults));
    // These are lambdas because sessions_ is created only in buildTabs, after this method runs;
    // they read the pointer when triggered.
    connect(load, &QAction::triggered, this, [this] { sessions_->load(); });
    QAction* save = searchMenu_->addAction(text::qs(text::SaveResults));
    save->setObjectName(QString::number(id::CmdSaveResults));
    connect(save, &QAction::triggered, this, [this] { sessions_->save(); });
    search->setPopupMenu(searchMenu_);

    connect(findById<QToolButton>(this, id::PreferencesButton), &QToolButton::clicked, this,
            [this] { showPreferences(); });
    auto* trashCleaner = new RecycleBinCleaner(this);
    connect(findById<QToolButton>(this, id::EmptyTrashButton), &QToolButton::clicked, trashCleaner,
            &RecycleBinCleaner::empty);
    connect(findById<QToolButton>(this, id::AboutButton), &QToolButton::clicked, this, &MainDialog::showAbout);
    connect(findById<QToolButton>(this, id::HelpButton), &QToolButton::clicked, this, &MainDialog::showHelp);
}

void MainDialog::buildTabs()
{
    DialogUnits du(font());
    tabs_ = withId(new QTabWidget(this), id::TabControl);
    // The tabs start at 43 dialog units, below the 40-unit buttons placed at 1. They are anchored
    // on all sides, so they stretch with the window.
    tabs_->setGeometry(du.rect(0, 43, 354, 201));
    anchors_->add(tabs_, AnchorLayout::All);

    for (dw::ResultKind kind : kTabKinds) {
        auto* page = new ResultsPage(kind, settings_.view, tabs_);
        page->setSortEnabled(kind != dw::ResultKind::Duplicates);
        // Operations read the settings when they run and report through the shared window.
        page->list()->setSettings(&settings_);
        page->list()->setProgressWindow(progress_);
        // pages_ is indexed by the kind's value, not by tab position.
        pages_[static_cast<std::size_t>(kind)] = page;
        tabs_->addTab(page, text::qs(tabTitle(kind)));
    }
    // This is a second pass because the Duplicates page is only the third one built. Every other
    // list is then given the duplicates list as its copies list.
    for (dw::ResultKind kind : kTabKinds)
        if (kind != dw::ResultKind::Duplicates)
            page(kind)->list()->setCopiesList(page(dw::ResultKind::Duplicates)->list());
    space_ = new SpacePage(tabs_);
    space_->setSettings(&settings_);
    space_->setProgressWindow(progress_);
    tabs_->addTab(space_, text::qs(text::TabSpace));
    tempFiles_ = new TempFilesPage(tabs_);
    tempFiles_->setSettings(&settings_);
    tabs_->addTab(tempFiles_, text::qs(text::TabTempFiles));
    tabs_->addTab(new InstalledProgramsPage(tabs_), text::qs(text::TabPrograms));
    tabs_->addTab(new SystemInfoPage(tabs_), text::qs(text::TabSystemInfo));
    tabs_->setCurrentIndex(0);

    // Indexed by kind, as pages_ is, for the sink that routes rows by kind.
    std::array<ResultsModel*, dw::kResultKindCount> models{};
    for (dw::ResultKind kind : kTabKinds)
        models[static_cast<std::size_t>(kind)] = page(kind)->list()->resultsModel();
    sink_ = new QueuedRowSink(models, settings_.view, this);
    sessions_ = new SessionCommands(pages_, tabs_, progress_, this);
    sessions_->setAppearance(settings_.view);
    sessions_->setHideProtected(settings_.securityLevel != 0);
    // When a finder starts on a kind, that kind's tab is brought to the front.
    connect(sink_, &QueuedRowSink::finderStartedOn, this, [this](dw::ResultKind kind) {
        tabs_->setCurrentWidget(page(kind));
    });
}

ResultsPage* MainDialog::page(dw::ResultKind kind) const { return pages_[static_cast<std::size_t>(kind)]; }

// Counts as running: the search thread, a session load or save, or a space mapping. newSearch,
// startSearch and showPreferences all refuse while any of them runs.
bool MainDialog::searchRunning() const
{
    return runner_->running() || sessions_->running() || space_->mapping();
}

void MainDialog::newSearch()
{
    if (searchRunning())
        return;
    SearchParametersDialog dialog(this);
    dialog.setScope(request_.scope);
    dialog.setPreferencesEnabled(true);
    dialog.setHiddenFoldersShown(settings_.searchHidden);
    // The preferences can change settings_.searchHidden while the parameters dialog is open, so
    // the flag is read again afterwards.
    connect(&dialog, &SearchParametersDialog::preferencesRequested, this, [this, &dialog] {
        showPreferences(&dialog);
        dialog.setHiddenFoldersShown(settings_.searchHidden);
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    startSearch(dialog.request());
}

void MainDialog::startSearch(const dw::SearchRequest& request)
{
    if (searchRunning())
        return;
    // Every scope path is made to end in '/': "/home/u" becomes "/home/u/", and "" becomes "/".
    request_ = request;
    for (std::string& path : request_.scope)
        if (path.empty() || path.back() != '/')
            path.push_back('/');
    sink_->setAppearance(settings_.view);
    // The search changes what the temporary folders hold.
    tempFiles_->clearRows();
    for (ResultsPage* resultsPage : pages_)
        resultsPage->list()->clearSort();
    progress_->begin(QString::fromUtf8(dw::text::Searching));
    tray_->setTip(QString::fromUtf8(dw::text::Analysing));
    notice_->searchStarted();
    // The space map rides on the search's own walk; the page gets it at the end.
    spaceMapper_ = std::make_unique<dw::SpaceMapper>(spaceOptionsFor(settings_, request_));
    dw::SearchRequest run = request_;
    run.observer = spaceMapper_.get();
    runner_->start(settings_, run, progress_->progress(), *sink_);
}

void MainDialog::onSearchFinished(const dw::SearchStatistics& stats)
{
    // Flushed first, so rows still queued reach the models before the statistics are shown.
    sink_->flush();
    if (spaceMapper_) {
        space_->showTree(spaceMapper_->finish());
        spaceMapper_.reset();
    }
    progress_->end();
    tray_->setTip(text::qs(text::ProgramName));
    Q_EMIT searchFinished(stats);
    // When quitting, neither the end notice nor the statistics dialog is shown.
    if (quitting_)
        return;
    notice_->searchFinished(stats);
    // Sent to the notification area, the window comes back with its lists
    // once the statistics are read. Until then the dialog is the program's
    // only window, and closing it must not end the program.
    const bool hidden = !isVisible();
    // With no parent while the window is hidden, the statistics dialog is a top-level window of
    // its own.
    StatisticsDialog dialog(stats, hidden ? nullptr : this);
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    dialog.exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    // quitting_ is read again because exec() runs the event loop, and the tray's exit may have
    // been chosen while the dialog was open.
    if (hidden && !quitting_)
        restoreFromTray();
}

void MainDialog::restoreFromTray()
{
    if (isVisible() && !isMinimized())
        return;
    // A window manager places a window that is shown again as if it were
    // new; it comes back where the user left it instead.
    if (!isVisible() && !placeBeforeHiding_.isEmpty())
        restoreGeometry(placeBeforeHiding_);
    // Clears only the minimised bit, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A running job owns the input: bring its progress window to the front.
    if (!isEnabled() || searchRunning()) {
        progress_->show();
        progress_->raise();
    }
}

void MainDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only a minimise, and only when a tray icon exists; without one the window minimises as
    // usual.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !tray_->available())
        return;
    // Minimised windows live in the notification area, not on the task bar.
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}

void MainDialog::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The program's own hiding (to the notification area, behind a search
    // in the background), not the window manager's minimising.
    if (!event->spontaneous())
        placeBeforeHiding_ = saveGeometry();
}

// Closing the window ends the program; it does not send the window to the tray.
void MainDialog::closeEvent(QCloseEvent* event)
{
    quit();
    event->accept();
}

void MainDialog::placeOnScreen()
{
    DialogUnits du(font());
    const QRect available = screen()->availableGeometry();
    setMinimumSize(fittingMinimum(minimumSize(), available));
    // Wide enough for the lists' names, sizes and dates and for every tab
    // title; the screen still bounds it.
    const int tabsWidth = tabs_->tabBar()->sizeHint().width() + du.x(4);
    // 600 by 360 dialog units, widened to the tab bar's width plus 4 units if that is wider.
    const QSize preferred = du.size(600, 360).expandedTo(QSize(tabsWidth, 0));
    QList<QRect> screens;
    for (const QScreen* each : QGuiApplication::screens())
        screens.push_back(each->availableGeometry());
    auto store = dw::platform::QSettingsStore::forUser(dw::platform::executableBaseName());
    // "" when nothing was saved; openingGeometry then picks a place from the screens, the
    // preferred size and the minimum.
    const QString saved = QString::fromStdString(store.readString(kWindowSection, kGeometryValue, ""));
    setGeometry(openingGeometry(saved, screens, available, preferred, minimumSize()));
    // Maximised after the geometry is set, so the normal geometry underneath stays the saved one.
    if (store.readInt(kWindowSection, kMaximizedValue, 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainDialog::rememberGeometry()
{
    auto store = dw::platform::QSettingsStore::forUser(dw::platform::executableBaseName());
    // normalGeometry keeps the unmaximised size even while maximised; the maximised state is
    // stored separately.
    store.writeString(kWindowSection, kGeometryValue, geometryText(normalGeometry()).toStdString());
    store.writeInt(kWindowSection, kMaximizedValue, isMaximized() ? 1 : 0);
    store.flush();
}

// quit can be reached twice (a close and the tray's exit), and the geometry is written only on the
// first call. quitting_ is set before the workers are stopped, so a finished search handled
// afterwards shows no statistics.
void MainDialog::quit()
{
    if (!quitting_)
        rememberGeometry();
    quitting_ = true;
    runner_->cancelAndWait();
    sessions_->cancelAndWait();
    space_->cancelAndWait();
    QCoreApplication::quit();
}

void MainDialog::showPreferences(QWidget* owner)
{
    // A running job reads the settings.
    if (searchRunning())
        return;
    auto store = dw::platform::QSettingsStore::forUser(dw::platform::executableBaseName());
    // Returns at once when the user cancels; on OK the new appearance is pushed to every list, the
    // sink and the session commands.
    if (!editPreferences(settings_, store, owner ? owner : this, {helpFile(), nullptr}))
        return;
    for (ResultsPage* resultsPage : pages_)
        resultsPage->list()->reloadAppearance(settings_.view);
    sink_->setAppearance(settings_.view);
    sessions_->setAppearance(settings_.view);
    sessions_->setHideProtected(settings_.securityLevel != 0);
}

void MainDialog::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

// The candidates are tried in order: beside the executable, then ../share/doc/diskwright.
// Otherwise the installed documentation path is returned even if it does not exist.
QString MainDialog::helpFile()
{
    // Beside the program in a build tree, in the documentation folder once installed.
    const QString name = QStringLiteral("diskwright.html");
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {programDir.filePath(name),
                                     programDir.filePath(QStringLiteral("../share/doc/diskwright/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QDir(QStringLiteral(DW_INSTALLED_DOC_DIR)).filePath(name);
}

void MainDialog::showHelp()
{
    // A single HelpLauncher child is created on first use and reused afterwards.
    auto* launcher = findChild<HelpLauncher*>();
    if (!launcher)
        launcher = new HelpLauncher(this);
    launcher->open(helpFile());
}

}  // namespace dw::ui
