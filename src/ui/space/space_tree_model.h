#pragma once

#include "engine/space/space_tree.h"

#include <QAbstractItemModel>

#include <unordered_map>
#include <vector>

namespace dw::ui {

// The folders of a SpaceTree as a tree view's model, biggest first. A level
// is sorted the first time the view asks for it, so opening any folder costs
// only the sort of its own children, whatever the size of the map.
class SpaceTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, ShareColumn, FilesColumn, NewestColumn, ColumnCount };
    // The folder's index in the tree (quint32), and its share of its parent (0..1).
    static constexpr int NodeRole = Qt::UserRole + 1;
    static constexpr int ShareRole = Qt::UserRole + 2;

    explicit SpaceTreeModel(QObject* parent = nullptr);

    // Shows `tree` (nullptr: nothing); the tree must outlive its showing.
    void setTree(const dw::SpaceTree* tree);
    const dw::SpaceTree* tree() const { return tree_; }

    std::uint32_t nodeOf(const QModelIndex& index) const;
    // The model index of folder `node` (its ancestors' levels are sorted on the way).
    QModelIndex indexOf(std::uint32_t node) const;
    // Takes the folder out of `tree` (SpaceTree::detach) and out of the view;
    // the ancestors' sizes and their order among their siblings follow.
    void removeFolder(dw::SpaceTree& tree, std::uint32_t node);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The sorted children of `node` (kNone: the roots), made on first use.
    const std::vector<std::uint32_t>& childrenOf(std::uint32_t node) const;
    double shareOf(std::uint32_t node) const;
    // Puts the children of `node` back in size order after sizes changed.
    void resort(std::uint32_t node);

    const dw::SpaceTree* tree_ = nullptr;
    mutable std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> children_;
    mutable std::vector<std::uint32_t> rowOf_;  // each listed folder's row among its siblings
};

// The text saying why a flagged folder is not counted, or "" for a counted one.
QString spaceFlagText(std::uint32_t flags);

}  // namespace dw::ui
