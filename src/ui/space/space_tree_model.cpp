/*
 * Shows the folders of a SpaceTree through Qt's item-model interface, and each index's internal id
 * is the tree node number. childrenOf builds each parent's child list on first request, sorted
 * largest first, and caches it in children_, using kNone as the key for the roots. rowOf_ stores
 * every listed node's row, so parent() can answer without searching. setTree clears both caches.
 * removeFolder detaches a node, patches the cached list, re-sorts each ancestor level with resort,
 * and signals the changed sizes.
 */
#include "ui/space/space_tree_model.h"

#include "engine/results/result_list.h"
#include "ui/controls/ui_texts.h"

#include <QApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>
#include <QPalette>

#include <algorithm>

namespace dw::ui {

namespace {

// A root's parent is kNone, so the roots' list uses the same key that a parent lookup yields for a
// root.
constexpr std::uint32_t kRootsKey = dw::SpaceTree::kNone;

QString withoutTrailingSlash(std::string path)
{
    // A lone "/" stays intact, since size > 1 is required.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return QString::fromStdString(path);
}

}  // namespace

// When several flags are set, the other-file-system text wins over excluded, and excluded wins
// over not listed.
QString spaceFlagText(std::uint32_t flags)
{
    if (flags & dw::kSpaceOtherFileSystem)
        return text::qs(text::SpaceOtherFileSystem);
    if (flags & dw::kSpaceExcluded)
        return text::qs(text::SpaceExcluded);
    if (flags & dw::kSpaceNotListed)
        return text::qs(text::SpaceNotListed);
    return {};
}

SpaceTreeModel::SpaceTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void SpaceTreeModel::setTree(const dw::SpaceTree* tree)
{
    beginResetModel();
    tree_ = tree;
    children_.clear();
    // rowOf_ gets one slot per tree node. A slot is written only when its level is listed, and
    // reads 0 until then.
    rowOf_.assign(tree ? tree->size() : 0, 0);
    endResetModel();
}

const std::vector<std::uint32_t>& SpaceTreeModel::childrenOf(std::uint32_t node) const
{
    // A list is built once per parent. The reference returned stays valid across later inserts,
    // because unordered_map does not move its elements on rehash.
    auto found = children_.find(node);
    if (found != children_.end())
        return found->second;
    std::vector<std::uint32_t> list;
    if (node == kRootsKey) {
        list = tree_->roots();
        // Roots go biggest first. The stable sort keeps the tree's order among equal sizes.
        std::stable_sort(list.begin(), list.end(), [this](std::uint32_t a, std::uint32_t b) {
            return tree_->node(a).diskBytes > tree_->node(b).diskBytes;
        });
    } else {
        list = tree_->childrenBySize(node);
    }
    // Every child listed here gets its row recorded. parent() and indexOf depend on this.
    for (std::size_t row = 0; row < list.size(); ++row)
        rowOf_[list[row]] = static_cast<std::uint32_t>(row);
    return children_.emplace(node, std::move(list)).first->second;
}

std::uint32_t SpaceTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<std::uint32_t>(index.internalId()) : dw::SpaceTree::kNone;
}

QModelIndex SpaceTreeModel::indexOf(std::uint32_t node) const
{
    // An out-of-range or detached node has no row, so the index is invalid.
    if (!tree_ || node >= tree_->size() || (tree_->node(node).flags & dw::kSpaceDetached))
        return {};
    // Each level from the top down, so that every row number is known.
    std::vector<std::uint32_t> chain;
    // Collects the node and its ancestors, from the node up to its root.
    for (std::uint32_t at = node; at != dw::SpaceTree::kNone; at = tree_->node(at).parent)
        chain.push_back(at);
    std::uint32_t parent = kRootsKey;
    // Lists each level from the roots downward, so rowOf_ gets filled at every step. Example: node
    // 7 under 3 under root 1 gives the chain {7,3,1}. Listing the roots sets rowOf_[1], listing
    // 1's children sets rowOf_[3], and listing 3's children sets rowOf_[7].
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        childrenOf(parent);
        parent = *it;
    }
    return createIndex(static_cast<int>(rowOf_[node]), 0, static_cast<quintptr>(node));
}

QModelIndex SpaceTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!tree_ || row < 0 || column < 0 || column >= ColumnCount)
        return {};
    // An invalid parent stands for the top level, the roots.
    const auto& list = childrenOf(parent.isValid() ? nodeOf(parent) : kRootsKey);
    if (static_cast<std::size_t>(row) >= list.size())
        return {};
    return createIndex(row, column, static_cast<quintptr>(list[static_cast<std::size_t>(row)]));
}

QModelIndex SpaceTreeModel::parent(const QModelIndex& child) const
{
    if (!tree_ || !child.isValid())
        return {};
    // The parent's row is already known, because the child's index could only be made after the
    // parent's own level was listed.
    const std::uint32_t parentNode = tree_->node(nodeOf(child)).parent;
    if (parentNode == dw::SpaceTree::kNone)
        return {};
    return createIndex(static_cast<int>(rowOf_[parentNode]), 0, static_cast<quintptr>(parentNode));
}

int SpaceTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 carries children, as tree views expect.
    if (!tree_ || (parent.isValid() && parent.column() != 0))
        return 0;
    return static_cast<int>(childrenOf(parent.isValid() ? nodeOf(parent) : kRootsKey).size());
}

int SpaceTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool SpaceTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!tree_)
        return false;
    // The view's expand arrow is answered from firstChild without building or sorting the child
    // list.
    if (!parent.isValid())
        return !tree_->roots().empty();
    return parent.column() == 0 && tree_->node(nodeOf(parent)).firstChild != dw::SpaceTree::kNone;
}

double SpaceTreeModel::shareOf(std::uint32_t node) const
{
    const dw::SpaceNode& folder = tree_->node(node);
    std::uint64_t whole = 0;
    // A root's share is measured against all roots together: roots of 60 and 40 bytes get 0.6 and
    // 0.4.
    if (folder.parent == dw::SpaceTree::kNone) {
        for (std::uint32_t root : tree_->roots())
            whole += tree_->node(root).diskBytes;
    } else {
        whole = tree_->node(folder.parent).diskBytes;
    }
    // A zero whole gives share 0 instead of dividing by zero.
    return whole == 0 ? 0.0 : static_cast<double>(folder.diskBytes) / static_cast<double>(whole);
}

QVariant SpaceTreeModel::data(const QModelIndex& index, int role) const
{
    if (!tree_ || !index.isValid())
        return {};
    const std::uint32_t node = nodeOf(index);
    const dw::SpaceNode& folder = tree_->node(node);
    // The detached bit is ignored here. Any other flag greys the row and blanks its share, files
    // and newest columns.
    const bool flagged = (folder.flags & ~dw::kSpaceDetached) != 0;
    switch (role) {
    case NodeRole:
        return QVariant::fromValue(node);
    case ShareRole:
        return flagged ? 0.0 : shareOf(node);
    case Qt::ForegroundRole:
        if (flagged)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn || index.column() == FilesColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DecorationRole:
        if (index.column() == NameColumn) {
            // The icon is made once on first use and reused for every row.
            static const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
            return folderIcon;
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == NameColumn)
            return withoutTrailingSlash(tree_->path(node));
        // The size tooltip shows the flag reason, or the apparent size next to the disk size shown
        // in the cell.
        if (index.column() == SizeColumn)
            return flagged ? spaceFlagText(folder.flags)
                           : text::qs(text::SpaceApparent).arg(QString::fromStdString(dw::FormatSize(folder.apparentBytes)));
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        if (folder.parent == dw::SpaceTree::kNone)
            return withoutTrailingSlash(std::string(tree_->name(node)));
        return QString::fromStdString(std::string(tree_->name(node)));
    case SizeColumn:
        return flagged ? spaceFlagText(folder.flags) : QString::fromStdString(dw::FormatSize(folder.diskBytes));
    case ShareColumn:
        // For example, a share of 0.1234 shows as 12.3 with the percent sign, at one decimal.
        return flagged ? QString() : QStringLiteral("%1 %").arg(shareOf(node) * 100.0, 0, 'f', 1);
    case FilesColumn:
        return flagged ? QString() : QLocale().toString(static_cast<qulonglong>(folder.files));
    case NewestColumn:
        // A newest time of 0 is treated as unknown and left blank.
        if (flagged || folder.newestModifyNs == 0)
            return QString();
        // The nanosecond time is divided by 1,000,000 to get the milliseconds QDateTime takes.
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(folder.newestModifyNs / 1000000),
                                  QStringLiteral("dd.MM.yyyy HH:mm"));
    default:
        return {};
    }
}

QVariant SpaceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return text::qs(text::SpaceColumnName);
    case SizeColumn:
        return text::qs(text::SpaceColumnSize);
    case ShareColumn:
        return text::qs(text::SpaceColumnShare);
    case FilesColumn:
        return text::qs(text::SpaceColumnFiles);
    case NewestColumn:
        return text::qs(text::SpaceColumnNewest);
    default:
        return {};
    }
}

void SpaceTreeModel::removeFolder(dw::SpaceTree& tree, std::uint32_t node)
{
    // Only the tree on show is changed; any other tree is left untouched.
    if (&tree != tree_)
        return;
    const QModelIndex at = indexOf(node);
    if (!at.isValid())
        return;
    const std::uint32_t parentNode = tree.node(node).parent;
    const std::uint32_t key = parentNode == dw::SpaceTree::kNone ? kRootsKey : parentNode;
    // beginRemoveRows is called before detach, so the view still sees the old row while the
    // removal is announced.
    beginRemoveRows(at.parent(), at.row(), at.row());
    tree.detach(node);
    // The parent's list is known to be built, because indexOf has just listed every level down to
    // `node`.
    auto& siblings = children_[key];
    siblings.erase(siblings.begin() + at.row());
    // Rows after the removed one move up by one, so every sibling's row is stored again.
    for (std::size_t row = 0; row < siblings.size(); ++row)
        rowOf_[siblings[row]] = static_cast<std::uint32_t>(row);
    endRemoveRows();
    // Every ancestor got smaller: each level above is put back in order.
    for (std::uint32_t level = parentNode; level != dw::SpaceTree::kNone; level = tree.node(level).parent)
        resort(tree.node(level).parent == dw::SpaceTree::kNone ? kRootsKey : tree.node(level).parent);
    // Re-sorts the parent's own list as well. resort does nothing when the order already holds.
    resort(key);
    // The roots' sizes and shares changed, so the whole top level is marked as changed.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    // Each ancestor shrank, so the shares of all its children changed too. Each ancestor's rows
    // are marked as changed.
    for (std::uint32_t level = parentNode; level != dw::SpaceTree::kNone; level = tree.node(level).parent) {
        const QModelIndex parentIndex = indexOf(level);
        const int rows = rowCount(parentIndex);
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0, parentIndex), index(rows - 1, ColumnCount - 1, parentIndex));
    }
}

void SpaceTreeModel::resort(std::uint32_t node)
{
    // A level never listed has nothing to reorder, and it will be sorted when it is first asked
    // for.
    auto found = children_.find(node);
    if (found == children_.end())
        return;
    std::vector<std::uint32_t>& list = found->second;
    // Ties go by name, so the order is total and the same on every run.
    auto bySize = [this](std::uint32_t a, std::uint32_t b) {
        const auto& x = tree_->node(a);
        const auto& y = tree_->node(b);
        if (x.diskBytes != y.diskBytes)
            return x.diskBytes > y.diskBytes;
        return tree_->name(a) < tree_->name(b);
    };
    // An order that still holds emits no layout signals.
    if (std::is_sorted(list.begin(), list.end(), bySize))
        return;
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes are remembered by node number before the sort, so selection and expansion
    // can follow their folders to new rows. Indexes on other levels map back to their unchanged
    // rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> nodes;
    for (const QModelIndex& kept : before)
        nodes.push_back(nodeOf(kept));
    std::stable_sort(list.begin(), list.end(), bySize);
    for (std::size_t row = 0; row < list.size(); ++row)
        rowOf_[list[row]] = static_cast<std::uint32_t>(row);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.push_back(createIndex(static_cast<int>(rowOf_[nodes[static_cast<std::size_t>(i)]]), before[i].column(),
                                    static_cast<quintptr>(nodes[static_cast<std::size_t>(i)])));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

}  // namespace dw::ui
