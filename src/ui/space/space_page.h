#pragma once

#include "engine/settings/search_settings.h"
#include "engine/space/space_tree.h"
#include "ui/controls/folder_store.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeView;

namespace dw {
class SettingsStore;
}

namespace dw::ui {

class FileManagerLink;
class ProgressDialog;
class SpaceBreadcrumb;
class SpaceMapView;
class SpaceTreeModel;

// "Место на диске": the folders of the last search (or of one folder mapped
// on its own) biggest first in a tree, beside their treemap. The tree's
// selection and the map's frame follow each other; the map opens into a
// folder on a double click and the breadcrumb goes back up. A folder can be
// opened, shown in the file manager, and deleted or moved to the Trash
// through the file operations, after which the map drops it without a walk.
class SpacePage : public QWidget {
    Q_OBJECT
public:
    explicit SpacePage(QWidget* parent = nullptr);
    ~SpacePage() override;

    // What deletes read when they run (the own or the system delete).
    void setSettings(const dw::SearchSettings* settings) { settings_ = settings; }
    // The shared progress window for "Обзор папки..."; the page makes its own without one.
    void setProgressWindow(ProgressDialog* window) { progressWindow_ = window; }
    // Where the folder chooser keeps its recent folders (tests give their own).
    void setFolderStore(dw::SettingsStore* store) { folderStore_.set(store); }
    // Opens a folder on the desktop instead of QDesktopServices (tests).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

    // Shows `tree`, the map from its biggest root, nothing selected.
    void showTree(dw::SpaceTree tree);
    const dw::SpaceTree* tree() const { return tree_.get(); }
    // Maps `folder` on a worker thread with the progress window (the walk
    // alone, no finder); mappingFinished follows on the GUI thread.
    void mapFolderInBackground(const std::string& folder);
    bool mapping() const { return worker_.joinable(); }
    // Stops a mapping under way and waits for it (program exit).
    void cancelAndWait();

    QTreeView* treeView() const { return view_; }
    SpaceTreeModel* model() const { return model_; }
    SpaceMapView* map() const { return map_; }
    SpaceBreadcrumb* breadcrumb() const { return breadcrumb_; }
    QAction* command(int id) const;

    // The folder selected in the tree (kNone when none).
    std::uint32_t currentFolder() const;
    // Selects `node` in the tree (opening its parents) and frames it on the map.
    void selectFolder(std::uint32_t node);
    // The map shows `node` (its folders inside); the breadcrumb follows.
    void openInMap(std::uint32_t node);

    // The commands on the current folder.
    void openCurrent();
    void showCurrentInFileManager();
    void showCurrentProperties();
    // Deletes the current folder with everything in it, into the Trash or
    // for good, after a question that names it and the space it frees.
    void removeCurrent(bool toTrash);

Q_SIGNALS:
    void mappingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildCommands();
    void browseFolder();
    void onTreeCurrentChanged();
    void showMenu(const QPoint& globalPos);
    void updateSummary();
    void updateCommands();
    void tell(const QString& message, bool warning);
    dw::SettingsStore& folderStore();
    ProgressDialog* progressWindow();

    const dw::SearchSettings* settings_ = nullptr;
    ProgressDialog* progressWindow_ = nullptr;
    ProgressDialog* ownProgress_ = nullptr;
    FolderStore folderStore_;
    std::function<bool(const QUrl&)> openUrl_;
    std::unique_ptr<dw::SpaceTree> tree_;
    std::thread worker_;

    QPushButton* browse_ = nullptr;
    QLabel* summary_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTreeView* view_ = nullptr;
    SpaceTreeModel* model_ = nullptr;
    SpaceMapView* map_ = nullptr;
    SpaceBreadcrumb* breadcrumb_ = nullptr;
    QMenu* menu_ = nullptr;
    FileManagerLink* fileManager_ = nullptr;
};

}  // namespace dw::ui
