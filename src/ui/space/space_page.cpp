/*
 * Builds the disk-space page. A browse button and a summary sit above a stack that shows either a
 * hint or a splitter holding the folder tree on the left and the breadcrumb, treemap and legend on
 * the right. The page owns the SpaceTree, while the model, map and breadcrumb hold raw pointers to
 * it. For that reason showTree hands them the new tree before the old one is freed, and the
 * destructor detaches them. Selection in the tree drives the map's highlight and can re-root the
 * map. Clicks on the map and choices in the breadcrumb come back through selectFolder and
 * openInMap. Mapping a chosen folder runs on a worker thread and is shown through a queued call on
 * the GUI thread.
 */
#include "ui/space/space_page.h"

#include "engine/results/result_list.h"
#include "engine/search/progress.h"
#include "engine/space/space_mapper.h"
#include "platform/qsettings_store.h"
#include "ui/controls/folder_chooser_dialog.h"
#include "ui/controls/ids.h"
#include "ui/controls/ui_texts.h"
#include "ui/controls/widget_ids.h"
#include "ui/results/file_manager_link.h"
#include "ui/search/progress_dialog.h"
#include "ui/space/space_breadcrumb.h"
#include "ui/space/space_legend.h"
#include "ui/space/space_map_view.h"
#include "ui/space/space_search_options.h"
#include "ui/space/space_share_delegate.h"
#include "ui/space/space_tree_model.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace dw::ui {

namespace {

constexpr std::uint32_t kNone = dw::SpaceTree::kNone;

// The biggest root: where the map starts.
std::uint32_t biggestRoot(const dw::SpaceTree& tree)
{
    // Ties keep the earlier root in roots() order. Returns kNone when the tree has no roots.
    std::uint32_t best = kNone;
    for (std::uint32_t root : tree.roots())
        if (best == kNone || tree.node(root).diskBytes > tree.node(best).diskBytes)
            best = root;
    return best;
}

}  // namespace

SpacePage::SpacePage(QWidget* parent) : QWidget(parent), fileManager_(new FileManagerLink(this))
{
    withId(this, id::SpacePage);
    build();
    buildCommands();
    // Both the tree and the map pass their key presses to eventFilter, so the command keys work in
    // either widget.
    view_->installEventFilter(this);
    map_->installEventFilter(this);
    // Sets the commands' enabled state for the starting, empty selection.
    updateCommands();
}

SpacePage::~SpacePage()
{
    // The worker's lambda captures this and the progress object, so it is joined before any member
    // goes.
    cancelAndWait();
    // The views outlive this body and may still ask about the tree while they close.
    model_->setTree(nullptr);
    map_->setTree(nullptr, kNone);
}

void SpacePage::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    browse_ = withId(new QPushButton(text::qs(text::SpaceBrowseFolder), this), id::SpaceBrowseButton);
    summary_ = withId(new QLabel(this), id::SpaceSummary);
    top->addWidget(browse_);
    top->addWidget(summary_, 1);
    layout->addLayout(top);
    connect(browse_, &QPushButton::clicked, this, &SpacePage::browseFolder);

    stack_ = new QStackedWidget(this);
    auto* empty = new QLabel(text::qs(text::SpaceEmpty), stack_);
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignCenter);
    empty->setMargin(24);
    // The hint is stack index 0 and the splitter, added below, is index 1; showTree switches
    // between them by those indices.
    stack_->addWidget(empty);

    splitter_ = new QSplitter(Qt::Horizontal, stack_);
    view_ = withId(new QTreeView(splitter_), id::SpaceTree);
    model_ = new SpaceTreeModel(this);
    view_->setModel(model_);
    view_->setItemDelegateForColumn(SpaceTreeModel::ShareColumn, new SpaceShareDelegate(view_));
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setStretchLastSection(false);
    const QFontMetrics metrics = view_->fontMetrics();
    view_->header()->resizeSection(SpaceTreeModel::NameColumn, metrics.averageCharWidth() * 27);
    // The column is wide enough for the header text or a long sample size, whichever is wider,
    // plus 16 pixels.
    view_->header()->resizeSection(SpaceTreeModel::SizeColumn,
                                   std::max(metrics.horizontalAdvance(text::qs(text::SpaceColumnSize)),
                                            metrics.horizontalAdvance(QStringLiteral("999.999 MB"))) + 16);
    view_->header()->resizeSection(SpaceTreeModel::ShareColumn, metrics.horizontalAdvance(QStringLiteral("100,0 %")) + 30);
    view_->header()->resizeSection(SpaceTreeModel::FilesColumn,
                                   metrics.horizontalAdvance(text::qs(text::SpaceColumnFiles)) + 24);
    view_->header()->resizeSection(SpaceTreeModel::NewestColumn,
                                   std::max(metrics.horizontalAdvance(text::qs(text::SpaceColumnNewest)),
                                            metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00"))) + 16);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, &SpacePage::onTreeCurrentChanged);
    // A right click on a row makes that row current first. On empty space the menu uses the
    // existing current row, placed at the row's centre.
    connect(view_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex hit = view_->indexAt(at);
        if (hit.isValid())
            view_->setCurrentIndex(hit);
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            return;
        // From the keyboard the menu opens at the current row.
        const QRect row = view_->visualRect(current);
        showMenu(view_->viewport()->mapToGlobal(hit.isValid() ? at : row.center()));
    });

    auto* right = new QWidget(splitter_);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    breadcrumb_ = withId(new SpaceBreadcrumb(right), id::SpaceBreadcrumb);
    map_ = withId(new SpaceMapView(right), id::SpaceMap);
    map_->setContextMenuPolicy(Qt::DefaultContextMenu);
    rightLayout->addWidget(breadcrumb_);
    rightLayout->addWidget(map_, 1);
    rightLayout->addWidget(withId(new SpaceLegend(right), id::SpaceLegend));
    splitter_->addWidget(view_);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    // The tree wide enough for its columns, the map the rest.
    int treeWidth = view_->frameWidth() * 2 + 20;
    for (int column = 0; column < SpaceTreeModel::ColumnCount; ++column)
        treeWidth += view_->header()->sectionSize(column);
    splitter_->setSizes({treeWidth, treeWidth * 2 / 3});
    stack_->addWidget(splitter_);
    layout->addWidget(stack_, 1);

    // A breadcrumb choice, like a double click on the map, re-roots the map and then selects the
    // folder, so the tree row and the highlight follow.
    connect(breadcrumb_, &SpaceBreadcrumb::folderChosen, this, [this](std::uint32_t node) {
        openInMap(node);
        selectFolder(node);
    });
    // A single click only selects. The map keeps its top unless onTreeCurrentChanged finds the
    // folder is not drawn.
    connect(map_, &SpaceMapView::folderClicked, this, &SpacePage::selectFolder);
    connect(map_, &SpaceMapView::folderOpened, this, [this](std::uint32_t node) {
        openInMap(node);
        selectFolder(node);
    });
    connect(map_, &SpaceMapView::menuRequested, this, [this](std::uint32_t node, const QPoint& at) {
        selectFolder(node);
        showMenu(at);
    });
}

void SpacePage::showTree(dw::SpaceTree tree)
{
    // The model gets the new tree before the swap. The old tree stays alive in `shown` until this
    // function returns, which is after the map and breadcrumb have been pointed at the new one.
    auto shown = std::make_unique<dw::SpaceTree>(std::move(tree));
    model_->setTree(shown.get());
    std::swap(tree_, shown);
    const std::uint32_t top = biggestRoot(*tree_);
    map_->setTree(tree_.get(), top);
    breadcrumb_->showPath(tree_.get(), top);
    // A tree without roots shows the hint page instead of the splitter.
    stack_->setCurrentIndex(tree_->roots().empty() ? 0 : 1);
    if (model_->rowCount() > 0)
        view_->expand(model_->index(0, 0));
    updateSummary();
    updateCommands();
}

void SpacePage::updateSummary()
{
    if (!tree_ || tree_->roots().empty()) {
        summary_->clear();
        return;
    }
    // Bytes and files add up the roots' own figures.
    std::uint64_t bytes = 0, files = 0;
    for (std::uint32_t root : tree_->roots()) {
        bytes += tree_->node(root).diskBytes;
        files += tree_->node(root).files;
    }
    std::uint64_t folders = 0;
    // Every node counts as a folder unless it has the kSpaceDetached flag, so folders marked
    // detached drop out of the count.
    for (std::uint32_t i = 0; i < tree_->size(); ++i)
        folders += (tree_->node(i).flags & dw::kSpaceDetached) ? 0 : 1;
    const QLocale locale;
    summary_->setText(text::qs(text::SpaceSummary)
                          .arg(QString::fromStdString(dw::FormatSize(bytes)),
                               locale.toString(static_cast<qulonglong>(files)),
                               locale.toString(static_cast<qulonglong>(folders))));
}

std::uint32_t SpacePage::currentFolder() const { return model_->nodeOf(view_->currentIndex()); }

void SpacePage::selectFolder(std::uint32_t node)
{
    // A node the model cannot find is ignored. Every ancestor is expanded so the row can become
    // visible before it is made current.
    const QModelIndex at = model_->indexOf(node);
    if (!at.isValid())
        return;
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
        view_->expand(up);
    view_->setCurrentIndex(at);
    view_->scrollTo(at);
}

void SpacePage::openInMap(std::uint32_t node)
{
    // kNone and any other out-of-range node fail the size check. Detached folders are refused too,
    // leaving the map and breadcrumb as they were.
    if (!tree_ || node >= tree_->size() || (tree_->node(node).flags & dw::kSpaceDetached))
        return;
    map_->setTop(node);
    breadcrumb_->showPath(tree_.get(), node);
}

void SpacePage::onTreeCurrentChanged()
{
    const std::uint32_t node = currentFolder();
    map_->setHighlighted(node);
    // A folder outside the part the map shows takes the map to its parent.
    if (node != kNone && map_->rectOf(node).isEmpty()) {
        const std::uint32_t parent = tree_->node(node).parent;
        openInMap(parent != kNone ? parent : node);
    }
    updateCommands();
}

void SpacePage::browseFolder()
{
    if (mapping())
        return;
    FolderChooserDialog chooser(folderStore(), window());
    chooser.setWindowTitle(text::qs(text::SpaceBrowseCaption));
    // If the dialog is cancelled or returns an empty path, nothing is mapped.
    if (chooser.exec() != QDialog::Accepted || chooser.resultPath().isEmpty())
        return;
    // encodeName turns the chosen path into local file-name bytes for the engine.
    mapFolderInBackground(QFile::encodeName(chooser.resultPath()).toStdString());
}

ProgressDialog* SpacePage::progressWindow()
{
    // A shared window, when set, takes precedence. Otherwise the page's own window is created on
    // first need, parented to the page.
    if (progressWindow_)
        return progressWindow_;
    if (!ownProgress_)
        ownProgress_ = new ProgressDialog(this);
    return ownProgress_;
}

void SpacePage::mapFolderInBackground(const std::string& folder)
{
    if (mapping())
        return;
    std::string root = folder;
    // A trailing slash is added when missing, so "/home/x" becomes "/home/x/" and an empty path
    // becomes "/".
    if (root.empty() || root.back() != '/')
        root.push_back('/');
    ProgressDialog* window = progressWindow();
    window->begin(text::qs(text::TabSpace));
    dw::Progress& progress = window->progress();
    progress.setPhase(text::SpaceMapping);
    progress.setAnimation(true);
    // No search runs: a folder shows as excluded when the three lists with
    // exclusions all leave it out.
    dw::SearchRequest request;
    request.bySize = false;
    // Without settings, the options are built from default SearchSettings.
    const dw::SpaceOptions options = spaceOptionsFor(settings_ ? *settings_ : dw::SearchSettings{}, request);
    // root and options are copied into the thread. progress is held by reference: it lives in the
    // progress window, which cancelAndWait outlasts by joining in the destructor.
    worker_ = std::thread([this, root, options, &progress] {
        auto tree = std::make_shared<dw::SpaceTree>(dw::mapFolder(root, options, &progress));
        // The result is posted to this object's thread, so showTree and mappingFinished run on the
        // GUI thread.
        QMetaObject::invokeMethod(
            this,
            [this, tree] {
                // The worker has already posted this call and is ending. Joining here makes
                // worker_ non-joinable, so mapping() is false again before the tree is shown and
                // mappingFinished is emitted.
                if (worker_.joinable())
                    worker_.join();
                progressWindow()->progress().setAnimation(false);
                progressWindow()->end();
                showTree(std::move(*tree));
                Q_EMIT mappingFinished();
            },
            Qt::QueuedConnection);
    });
}

void SpacePage::cancelAndWait()
{
    if (!worker_.joinable())
        return;
    // requestCancel asks the walk to stop early, and join waits until the thread has returned.
    progressWindow()->progress().requestCancel();
    worker_.join();
}

dw::SettingsStore& SpacePage::folderStore()
{
    return folderStore_.get();
}

}  // namespace dw::ui
