#pragma once

#include <QStyledItemDelegate>

namespace dw::ui {

// The share column of the space tree: a bar as long as the folder's share of
// its parent (SpaceTreeModel::ShareRole), the percentage written over it.
class SpaceShareDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace dw::ui
