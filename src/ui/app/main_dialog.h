#pragma once

#include "engine/search/search_driver.h"
#include "engine/settings/search_settings.h"
#include "engine/space/space_mapper.h"

#include <QByteArray>
#include <QWidget>

#include <array>
#include <memory>

class QMenu;
class QTabWidget;
class QToolButton;

namespace dw::ui {

class AnchorLayout;
class ProgressDialog;
class QueuedRowSink;
class ResultsModel;
class ResultsPage;
class SearchEndNotice;
class SearchRunner;
class SessionCommands;
class SpacePage;
class TempFilesPage;
class TrayIcon;

// The program's window: five tool buttons over eight tabs, the tray icon,
// the shared progress window and the road of a search.
class MainDialog : public QWidget {
    Q_OBJECT
public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    const dw::SearchSettings& settings() const { return settings_; }
    dw::SearchSettings& settings() { return settings_; }
    const std::vector<std::string>& scope() const { return request_.scope; }
    const dw::SearchRequest& request() const { return request_; }
    ResultsPage* page(dw::ResultKind kind) const;
    ProgressDialog* progressDialog() const { return progress_; }
    TrayIcon* trayIcon() const { return tray_; }
    TempFilesPage* tempFilesPage() const { return tempFiles_; }
    SpacePage* spacePage() const { return space_; }
    SessionCommands* sessions() const { return sessions_; }
    QMenu* searchMenu() const { return searchMenu_; }
    QTabWidget* tabs() const { return tabs_; }
    bool searchRunning() const;

    // "Новый поиск": the parameters dialog, then the search.
    void newSearch();
    // Starts a search over the request's scope and kinds (tests and the dialog).
    void startSearch(const dw::SearchRequest& request);
    // "Открыть" from the tray: the window comes back where it was, at its
    // size (and maximised if it was).
    void restoreFromTray();
    // "Параметры": the preferences over `owner` (this window when null); on
    // OK saved and shown in the result lists at once.
    void showPreferences(QWidget* owner = nullptr);
    // The Russian help page "Помощь" opens.
    static QString helpFile();

Q_SIGNALS:
    // A search ended and its statistics are about to be shown.
    void searchFinished(const dw::SearchStatistics& stats);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolButtons();
    void buildTabs();
    void onSearchFinished(const dw::SearchStatistics& stats);
    void showAbout();
    void showHelp();
    void quit();
    // Opens at the last geometry when it still fits a screen, else at a size
    // that shows the lists, bounded by the screen the window starts on.
    void placeOnScreen();
    void rememberGeometry();

    dw::SearchSettings settings_;
    dw::SearchRequest request_;
    QTabWidget* tabs_ = nullptr;
    QMenu* searchMenu_ = nullptr;
    std::array<ResultsPage*, dw::kResultKindCount> pages_{};
    ProgressDialog* progress_ = nullptr;
    TrayIcon* tray_ = nullptr;
    SearchRunner* runner_ = nullptr;
    QueuedRowSink* sink_ = nullptr;
    SessionCommands* sessions_ = nullptr;
    SearchEndNotice* notice_ = nullptr;
    AnchorLayout* anchors_ = nullptr;
    TempFilesPage* tempFiles_ = nullptr;
    SpacePage* space_ = nullptr;
    // Gathers the folders' sizes from the running search's walk.
    std::unique_ptr<dw::SpaceMapper> spaceMapper_;
    bool quitting_ = false;
    // Where the window was when the program last hid it (saveGeometry).
    QByteArray placeBeforeHiding_;
};

}  // namespace dw::ui
