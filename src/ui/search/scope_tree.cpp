/*
 * Shows the home folder and the mounted disks (or one given root) as a tree that reads folders
 * from disk only when they are opened. fill() adds the top items, and gives disks and home a
 * placeholder child so they can be expanded. Expanding an item swaps its placeholder for its real
 * subfolders through listChildren(), which adds a placeholder under each subfolder that has
 * folders of its own. While ownChanges_ is nonzero, check-state changes made by the tree itself do
 * not run the click rule; only the user's changes do. A press and a release on a folder's name
 * together apply the same rule as a click on its box. checkPath() walks down a path, loading
 * folders as it goes, and collectScope() gathers the topmost checked folders.
 */
#include "ui/search/scope_tree.h"

#include "platform/mounts.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace dw::ui {

namespace {

// Only top items carry a path; itemPath() builds every child's path from its parent chain.
constexpr int PathRole = Qt::UserRole;      // top items: the folder they stand for
constexpr int KindRole = Qt::UserRole + 1;  // ScopeTree::Kind

// "/home/u" becomes "/home/u/", and "/" stays as it is.
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

struct Subfolder {
    QString name;
    bool link = false;
};

// What a directory entry is, without following it unless it is a link.
enum class EntryType { Other, Folder, LinkToFolder };

// d_type DT_UNKNOWN means the file system left the type out, so fstatat without following reads
// it. A link is then followed, and a broken link fails that stat and counts as Other.
EntryType classify(int dirFd, const dirent* entry)
{
    const unsigned char type = entry->d_type;
    if (type == DT_DIR)
        return EntryType::Folder;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return EntryType::Other;
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::Other;
        if (S_ISDIR(st.st_mode))
            return EntryType::Folder;
        if (!S_ISLNK(st.st_mode))
            return EntryType::Other;
    }
    if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
        return EntryType::LinkToFolder;
    return EntryType::Other;
}

// The subfolders and links to folders of `folder` in directory order, those
// whose name begins with a dot only with `dotNames`; only the first one when
// `firstOnly`. Empty when the folder cannot be read.
std::vector<Subfolder> readSubfolders(const QString& folder, bool firstOnly, bool dotNames)
{
    std::vector<Subfolder> found;
    // The deleter closes the directory on every return, including after the firstOnly break.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        // "." and ".." are always skipped; other dot names, such as ".config", are kept only with
        // dotNames.
        if (name[0] == '.' && (!dotNames || name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // dirfd() lets fstatat resolve the entry's name relative to the open directory, so no path
        // has to be joined.
        const EntryType type = classify(::dirfd(dir.get()), entry);
        if (type == EntryType::Other)
            continue;
        found.push_back({QFile::decodeName(name), type == EntryType::LinkToFolder});
        if (firstOnly)
            break;
    }
    return found;
}

// Case-insensitive order; names that differ only by case keep a fixed order.
bool nameLess(const Subfolder& a, const Subfolder& b)
{
    const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    // "b" and "B" fold equal, so they fall back to code-unit order and "B" comes first; this keeps
    // the order strict for std::sort.
    return folded != 0 ? folded < 0 : a.name < b.name;
}

// Suspends painting and shows the wait cursor while folders are read.
class BusyScope {
public:
    // The earlier updatesEnabled state is saved so that a nested scope (fill calling listChildren)
    // does not turn painting back on before the outer scope ends.
    explicit BusyScope(QWidget* widget) : widget_(widget), wasEnabled_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QGuiApplication::restoreOverrideCursor();
        widget_->setUpdatesEnabled(wasEnabled_);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QWidget* widget_;
    bool wasEnabled_;
};

// Raises the referenced count for its lifetime; scopes nest, so the count stays nonzero until the
// outermost one ends.
class Counter {
public:
    explicit Counter(int& value) : value_(++value) {}
    ~Counter() { --value_; }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

private:
    int& value_;
};

}  // namespace

ScopeTree::ScopeTree(Checks checks, QWidget* parent)
    : QTreeWidget(parent), checkBoxes_(checks == Checks::Shown), dotFolders_(!checkBoxes_)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    // Long names scroll sideways instead of being cut off.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);

    QFileIconProvider provider;
    folderIcon_ = QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QAbstractFileIconProvider::Folder));
    openFolderIcon_ = QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon));
    diskIcon_ = QIcon::fromTheme(QStringLiteral("drive-harddisk"), provider.icon(QAbstractFileIconProvider::Drive));
    homeIcon_ = QIcon::fromTheme(QStringLiteral("user-home"), folderIcon_);

    connect(this, &QTreeWidget::itemExpanded, this, &ScopeTree::onExpanded);
    connect(this, &QTreeWidget::itemChanged, this, &ScopeTree::onItemChanged);
    connect(this, &QTreeWidget::currentItemChanged, this, &ScopeTree::onCurrentChanged);
}

bool ScopeTree::fill(const QString& root)
{
    // addTopItem sets check states, which emit itemChanged; the counter keeps the click rule from
    // running on them.
    Counter own(ownChanges_);
    BusyScope busy(this);
    clear();
    if (!root.isEmpty()) {
        // A given root is listed at once and expanded, and the result is true because no mount
        // table is read.
        QTreeWidgetItem* item = addTopItem(withSlash(root), Kind::Folder);
        listChildren(item);
        expandItem(item);
        return true;
    }
    const QString home = withSlash(QDir::homePath());
    addTopItem(home, Kind::Home);
    const auto table = platform::readMountTable();
    // When the mount table cannot be read, "/" is the only disk.
    const std::vector<std::string> disks = table ? platform::diskMountPoints(*table) : std::vector<std::string>{"/"};
    for (const std::string& disk : disks) {
        const QString path = QFile::decodeName(disk.c_str());
        // A disk whose path text equals the home path is not listed a second time.
        if (path != home)
            addTopItem(path, Kind::Disk);
    }
    return table.has_value();
}

QTreeWidgetItem* ScopeTree::addTopItem(const QString& path, Kind kind)
{
    auto* item = new QTreeWidgetItem;
    // The slash is dropped from the shown text: "/home/u/" shows as "/home/u", while "/" is kept
    // because it is one character.
    item->setText(0, path.size() > 1 ? path.chopped(1) : path);
    item->setData(0, PathRole, path);
    item->setData(0, KindRole, static_cast<int>(kind));
    item->setIcon(0, kind == Kind::Home ? homeIcon_ : kind == Kind::Disk ? diskIcon_ : folderIcon_);
    item->setFlags(folderFlags());
    if (checkBoxes_)
        item->setCheckState(0, Qt::Unchecked);
    // Disks are not touched until opened: listing them could wake a sleeping drive.
    if (kind != Kind::Folder)
        addPlaceholder(item);
    addTopLevelItem(item);
    return item;
}

QTreeWidgetItem* ScopeTree::addChild(QTreeWidgetItem* parent, const QString& name, Kind kind)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setData(0, KindRole, static_cast<int>(kind));
    item->setIcon(0, folderIcon_);
    item->setFlags(folderFlags());
    if (checkBoxes_)
        item->setCheckState(0, parent->checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked);
    if (kind == Kind::Link)
        item->setToolTip(0, QFile::symLinkTarget(itemPath(parent) + name));
    return item;
}

Qt::ItemFlags ScopeTree::folderFlags() const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | (checkBoxes_ ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

void ScopeTree::addPlaceholder(QTreeWidgetItem* parent)
{
    auto* placeholder = new QTreeWidgetItem;
    placeholder->setData(0, KindRole, static_cast<int>(Kind::Placeholder));
    // With no flags the placeholder cannot be selected or clicked; it exists only to give its
    // parent an expand arrow.
    placeholder->setFlags(Qt::NoItemFlags);
    parent->addChild(placeholder);
}

bool ScopeTree::isPlaceholder(const QTreeWidgetItem* item)
{
    return item && item->data(0, KindRole).toInt() == static_cast<int>(Kind::Placeholder);
}

void ScopeTree::listChildren(QTreeWidgetItem* item)
{
    // A first child that is real means the item is already listed; an item with no children is
    // read again on each call.
    if (item->childCount() > 0 && !isPlaceholder(item->child(0)))
        return;
    Counter own(ownChanges_);
    BusyScope busy(this);
    // takeChildren() detaches the placeholder, and qDeleteAll frees it.
    qDeleteAll(item->takeChildren());
    const QString path = itemPath(item);
    std::vector<Subfolder> subfolders = readSubfolders(path, false, dotFolders_);
    std::sort(subfolders.begin(), subfolders.end(), nameLess);
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(subfolders.size()));
    for (const Subfolder& folder : subfolders) {
        QTreeWidgetItem* child = addChild(item, folder.name, folder.link ? Kind::Link : Kind::Folder);
        // hasSubfolders stops at the first folder it finds. Links never get a placeholder, so they
        // can never be expanded.
        if (!folder.link && hasSubfolders(path + folder.name + QLatin1Char('/'), dotFolders_))
            addPlaceholder(child);
        children.push_back(child);
    }
    item->addChildren(children);
}

void ScopeTree::onExpanded(QTreeWidgetItem* item)
{
    // isPlaceholder accepts null, so an item without children passes through safely.
    if (isPlaceholder(item->child(0)))
        listChildren(item);
}

void ScopeTree::onCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The selected folder is the one shown open, as the file managers do.
    showIcon(previous, false);
    showIcon(current, true);
}

void ScopeTree::showIcon(QTreeWidgetItem* item, bool selected)
{
    if (!item)
        return;
    const int kind = item->data(0, KindRole).toInt();
    if (kind != static_cast<int>(Kind::Folder) && kind != static_cast<int>(Kind::Link))
        return;
    // setIcon emits itemChanged too, so it is counted as the tree's own change.
    Counter own(ownChanges_);
    item->setIcon(0, selected ? openFolderIcon_ : folderIcon_);
}

void ScopeTree::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (ownChanges_ > 0 || !checkBoxes_ || column != 0 || isPlaceholder(item))
        return;
    // The user toggled a box (a click on it, or Space): the folder no longer
    // stands for its whole parent, and its direct children take its new state.
    if (item == pressed_)
        pressedToggled_ = true;
    applyClickRule(item, item->checkState(0));
}

void ScopeTree::applyClickRule(QTreeWidgetItem* item, Qt::CheckState childState)
{
    Counter own(ownChanges_);
    // A checked ancestor would still cover this folder in collectScope(), so every ancestor is
    // unchecked.
    for (QTreeWidgetItem* ancestor = item->parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setCheckState(0, Qt::Unchecked);
    // Only direct, loaded children change; deeper items keep their state.
    for (int i = 0; i < item->childCount(); ++i)
        if (!isPlaceholder(item->child(i)))
            item->child(i)->setCheckState(0, childState);
}

QModelIndex ScopeTree::rowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    // indexAt() finds nothing to the right of the column's end, so the point is retried at the
    // column's last pixel. A click in the empty part of a row then still hits the row.
    const int columnEnd = columnViewportPosition(0) + columnWidth(0);
    if (index.isValid() || point.x() < columnEnd)
        return index;
    return indexAt(QPoint(columnEnd - 1, point.y()));
}

bool ScopeTree::clickCounts(const QPoint& point) const
{
    const QModelIndex index = rowAt(point);
    const QTreeWidgetItem* item = itemFromIndex(index);
    if (!item || isPlaceholder(item))
        return false;
    const QRect rect = visualRect(index);
    // Left of the item: its own expand button does not count, the
    // indentation of the levels above does.
    if (point.x() < rect.left())
        return !(point.x() >= rect.left() - indentation() && item->childCount() > 0);
    // The option is built the way the view paints the row, so that the style gives the icon's real
    // rectangle; a click on the icon does not count.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    if (checkBoxes_)
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.checkState = item->checkState(0);
    option.index = index;
    return !style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this).contains(point);
}

void ScopeTree::mousePressEvent(QMouseEvent* event)
{
    // Each press starts a new click; the item is kept only for a counted left click in a tree with
    // boxes.
    pressed_ = nullptr;
    pressedToggled_ = false;
    const QPoint at = event->position().toPoint();
    if (checkBoxes_ && event->button() == Qt::LeftButton && clickCounts(at))
        pressed_ = itemFromIndex(rowAt(at));
    QTreeWidget::mousePressEvent(event);
}

void ScopeTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidgetItem* pressed = std::exchange(pressed_, nullptr);
    const QPoint at = event->position().toPoint();
    // Qt toggles a box on the release; a click on the name changes the
    // children the other way, and the folder's own box stays as it is.
    const Qt::CheckState before = pressed ? pressed->checkState(0) : Qt::Unchecked;
    QTreeWidget::mouseReleaseEvent(event);
    // The rule applies only when the release lands on the same counted item and Qt has not toggled
    // its box. For example, a box that was Checked sets the children to Unchecked.
    if (!pressed || pressedToggled_ || event->button() != Qt::LeftButton || !clickCounts(at))
        return;
    if (itemFromIndex(rowAt(at)) != pressed)
        return;
    // Selecting the item also shows it with the open-folder icon, through onCurrentChanged.
    setCurrentItem(pressed);
    applyClickRule(pressed, before == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Only loaded items are reached; folders listed later take the state from their parent in
// addChild().
void ScopeTree::setSubtreeState(QTreeWidgetItem* item, Qt::CheckState state)
{
    if (isPlaceholder(item))
        return;
    item->setCheckState(0, state);
    for (int i = 0; i < item->childCount(); ++i)
        setSubtreeState(item->child(i), state);
}

QString ScopeTree::itemPath(const QTreeWidgetItem* item) const
{
    if (!item || isPlaceholder(item))
        return {};
    if (!item->parent())
        return item->data(0, PathRole).toString();
    // Top "/home/u/", child "docs", grandchild "a" give "/home/u/docs/a/".
    return itemPath(item->parent()) + item->text(0) + QLatin1Char('/');
}

bool ScopeTree::hasSubfolders(const QString& folder, bool dotFolders)
{
    return !readSubfolders(withSlash(folder), true, dotFolders).empty();
}

QTreeWidgetItem* ScopeTree::topItemHolding(const QString& path) const
{
    // The longest matching top path wins: "/home/u/docs/" matches both "/" and "/home/u/", and the
    // home item is chosen.
    QTreeWidgetItem* best = nullptr;
    qsizetype bestLength = -1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const QString top = itemPath(item);
        if (path.startsWith(top) && top.size() > bestLength) {
            best = item;
            bestLength = top.size();
        }
    }
    return best;
}

bool ScopeTree::checkPath(const QString& path)
{
    const QString target = withSlash(path);
    QTreeWidgetItem* item = topItemHolding(target);
    if (!item)
        return false;
    // "/home/u/docs/a/" minus "/home/u/" splits into "docs" and "a".
    const QStringList parts = target.mid(itemPath(item).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    setCurrentItem(item);
    for (const QString& part : parts) {
        // Expanding emits itemExpanded, so onExpanded loads the children before they are searched.
        expandItem(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (!isPlaceholder(child) && child->text(0) == part)
                next = child;
        }
        // Items already walked stay expanded and selected.
        if (!next)
            return false;
        item = next;
        setCurrentItem(item);
    }
    if (checkBoxes_) {
        // Counted so that checking the subtree does not run the click rule, which would uncheck
        // its ancestors.
        Counter own(ownChanges_);
        setSubtreeState(item, Qt::Checked);
    }
    scrollToItem(item);
    return true;
}

void ScopeTree::checkPaths(const QStringList& paths)
{
    // One scope covers all the paths; the scopes nested inside each return painting to disabled.
    BusyScope busy(this);
    for (const QString& path : paths)
        checkPath(path);
}

QStringList ScopeTree::collectScope() const
{
    QStringList scope;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), scope);
    return scope;
}

void ScopeTree::collect(const QTreeWidgetItem* item, QStringList& scope) const
{
    if (isPlaceholder(item))
        return;
    if (checkBoxes_ && item->checkState(0) == Qt::Checked) {
        scope.push_back(itemPath(item));
        // A checked folder stands for all below it, so the walk does not descend into it; without
        // check boxes nothing is ever collected.
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), scope);
}

QString ScopeTree::selectedPath() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The selection mode is single, so the first selected item is the only one.
    return selected.isEmpty() ? QString() : itemPath(selected.first());
}

}  // namespace dw::ui
