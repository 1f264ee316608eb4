/*
 * Paints the share column of the space tree and sizes it. paint lets the style draw the item's
 * background and selection without text. It then draws a framed trough, fills it in proportion to
 * the model's ShareRole, and centres the display text over the bar. sizeHint widens the column so
 * a full percentage fits.
 */
#include "ui/space/space_share_delegate.h"

#include "ui/space/space_tree_model.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace dw::ui {

void SpaceShareDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // The text is cleared so the style draws only the background, selection and focus, and the
    // label is drawn later over the bar.
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    const double share = std::clamp(index.data(SpaceTreeModel::ShareRole).toDouble(), 0.0, 1.0);
    const QString label = index.data(Qt::DisplayRole).toString();
    // Flagged folders have empty text, so they keep the plain background and get no bar.
    if (label.isEmpty())
        return;
    const QRect frame = option.rect.adjusted(3, 3, -3, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QColor trough = option.palette.color(QPalette::Base).darker(108);
    painter->fillRect(frame, trough);
    QRect filled = frame;
    // Adding 0.5 rounds: a 100 px frame with share 0.456 fills 46 px. The share was clamped to
    // 0..1, so the fill never passes the frame.
    filled.setWidth(static_cast<int>(frame.width() * share + 0.5));
    painter->fillRect(filled, option.palette.color(QPalette::Highlight).lighter(130));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(frame, Qt::AlignCenter, label);
    painter->restore();
}

QSize SpaceShareDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // The width is measured on a full-hundred sample with a 24 px margin, and is never narrower
    // than the style's hint.
    hint.setWidth(std::max(hint.width(), option.fontMetrics.horizontalAdvance(QStringLiteral("100,0 %")) + 24));
    return hint;
}

}  // namespace dw::ui
