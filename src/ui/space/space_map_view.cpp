/*
 * Draws a SpaceTree as a treemap from one top folder and maps pointer positions back to folders.
 * setTree, setTop, refresh and resizing only mark the cached cells dirty. layOut rebuilds them
 * lazily on the next paint or query, so cells, folderAt and rectOf can be called at any time and
 * always see a current layout. The highlight is kept apart from the layout and only repaints.
 * Mouse presses, double clicks and context-menu events turn hits into the folderClicked,
 * folderOpened and menuRequested signals for the page to act on.
 */
#include "ui/space/space_map_view.h"

#include "ui/space/space_kind_colours.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace dw::ui {

namespace {

constexpr std::uint32_t kNone = dw::SpaceTree::kNone;

// Each edge is rounded on its own, rather than rounding position and size, so two cells that share
// an edge meet without a gap or an overlap. For example, x 10.4 with width 20.3 gives left 10 and
// right 31, and the QRect spans 10 to 30, 21 pixels wide.
QRect pixels(const dw::TreemapRect& rect)
{
    const int left = static_cast<int>(rect.x + 0.5);
    const int top = static_cast<int>(rect.y + 0.5);
    const int right = static_cast<int>(rect.x + rect.width + 0.5);
    const int bottom = static_cast<int>(rect.y + rect.height + 0.5);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

SpaceMapView::SpaceMapView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole widget with the Base colour first, so Qt need not erase the
    // background before it paints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void SpaceMapView::setTree(const dw::SpaceTree* tree, std::uint32_t top)
{
    tree_ = tree;
    // With no tree the top is kNone, which makes layOut produce no cells.
    top_ = tree ? top : kNone;
    highlighted_ = kNone;
    refresh();
}

void SpaceMapView::setTop(std::uint32_t top)
{
    // Unknown nodes and the current top are ignored, so neither causes a layout pass.
    if (!tree_ || top >= tree_->size() || top == top_)
        return;
    top_ = top;
    refresh();
}

void SpaceMapView::setHighlighted(std::uint32_t node)
{
    // The layout is untouched; the frame is only repainted.
    if (node == highlighted_)
        return;
    highlighted_ = node;
    update();
}

void SpaceMapView::refresh()
{
    dirty_ = true;
    update();
}

// This is const but refills the mutable cache. dirty_ is cleared before the checks, so with no
// tree or a bad top the empty result is kept until the next change instead of being retried on
// every call.
void SpaceMapView::layOut() const
{
    if (!dirty_)
        return;
    dirty_ = false;
    cells_.clear();
    if (!tree_ || top_ >= tree_->size())
        return;
    const dw::TreemapRect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
    // Folders smaller than a few pixels are drawn as one patch of their parent.
    cells_ = dw::layoutSpaceTree(*tree_, top_, bounds, 4.0);
}

const std::vector<dw::SpaceCell>& SpaceMapView::cells() const
{
    layOut();
    return cells_;
}

std::uint32_t SpaceMapView::folderAt(const QPoint& point) const
{
    layOut();
    // Children come after their parents: the last hit is the deepest.
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) {
        // The two-pixel minimum matches what paintEvent skips, so a folder too thin to draw cannot
        // be hit; the point falls through to an ancestor drawn under it.
        const QRect rect = pixels(it->rect);
        if (rect.width() >= 2 && rect.height() >= 2 && rect.contains(point))
            return it->node;
    }
    return kNone;
}

QRect SpaceMapView::rectOf(std::uint32_t node) const
{
    layOut();
    // Returns the first cell for the node, or an empty QRect when the node is not among the
    // laid-out cells. Callers test isEmpty to tell that a folder is not drawn.
    for (const dw::SpaceCell& cell : cells_)
        if (cell.node == node)
            return pixels(cell.rect);
    return {};
}

void SpaceMapView::paintEvent(QPaintEvent*)
{
    layOut();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (cells_.empty())
        return;
    // Solid fills only (no pen): tens of thousands of cells paint in a few
    // milliseconds. A frame is the cell filled in the frame colour, then its
    // inside in the folder's; deeper folders a shade darker, so that nesting
    // shows where colours meet.
    const QColor frame = palette().color(QPalette::Shadow);
    // The shades are built once per paint. Depth 0 is darker(100), which is the kind's own colour,
    // and each deeper level is 6% darker, capped at depth 6 (darker(136)).
    constexpr unsigned kShades = 7;
    QColor shades[kSpaceFileKindCount][kShades];
    for (std::size_t kind = 0; kind < kSpaceFileKindCount; ++kind)
        for (unsigned depth = 0; depth < kShades; ++depth)
            shades[kind][depth] = spaceKindColour(static_cast<dw::SpaceFileKind>(kind)).darker(100 + static_cast<int>(depth) * 6);
    for (const dw::SpaceCell& cell : cells_) {
        // A folder thinner than two pixels shows as part of its parent.
        const QRect area = pixels(cell.rect);
        if (area.width() < 2 || area.height() < 2)
            continue;
        // An out-of-range dominantKind is clamped to the last colour instead of indexing past the
        // table.
        const std::size_t kind = std::min<std::size_t>(tree_->node(cell.node).dominantKind, kSpaceFileKindCount - 1);
        const QColor& fill = shades[kind][std::min(cell.depth, kShades - 1)];
        // A cell under three pixels wide or tall gets no frame, because a frame would leave no
        // inside to fill.
        if (area.width() < 3 || area.height() < 3) {
            painter.fillRect(area, fill);
            continue;
        }
        painter.fillRect(area, frame);
        painter.fillRect(area.adjusted(1, 1, -1, -1), fill);
    }
    // Names of the folders right inside the one shown, where they fit.
    const QFontMetrics metrics = fontMetrics();
    for (const dw::SpaceCell& cell : cells_) {
        if (cell.depth != 1)
            continue;
        // Labels go only on cells at depth 1, the folders directly inside the top, inset by 2
        // pixels. A cell is skipped when it is shorter than a text line plus 2 or narrower than
        // four average characters.
        const QRect area = pixels(cell.rect).adjusted(2, 2, -2, -2);
        if (area.height() < metrics.height() + 2 || area.width() < metrics.averageCharWidth() * 4)
            continue;
        const QString name =
            metrics.elidedText(QString::fromStdString(std::string(tree_->name(cell.node))), Qt::ElideRight, area.width() - 6);
        // The backing box is the text's bounding box widened by 3 pixels on each side and 1 pixel
        // above and below, pinned to the cell's top-left and filled with the Base colour at alpha
        // 200.
        QRect label = metrics.boundingRect(name).adjusted(-3, -1, 3, 1);
        label.moveTopLeft(area.topLeft());
        QColor back = palette().color(QPalette::Base);
        back.setAlpha(200);
        painter.fillRect(label, back);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(label, Qt::AlignCenter, name);
    }
    if (highlighted_ != kNone) {
        // The highlight is two nested outlines: a 3-pixel pen in the Highlight colour, then a
        // 1-pixel pen in the HighlightedText colour inset further. Both are inset from the cell so
        // the wide pen stays within it.
        const QRect area = rectOf(highlighted_);
        if (!area.isEmpty()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
            painter.drawRect(area.adjusted(1, 1, -2, -2));
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1));
            painter.drawRect(area.adjusted(3, 3, -4, -4));
        }
    }
}

void SpaceMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only marks the layout dirty; the paint that follows a resize lays the cells out again at the
    // new size.
    dirty_ = true;
}

void SpaceMapView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const std::uint32_t node = folderAt(event->position().toPoint());
    // Any button but the middle one emits folderClicked, so a right press selects the folder
    // before its context menu is handled.
    if (node != kNone && event->button() != Qt::MiddleButton)
        Q_EMIT folderClicked(node);
}

void SpaceMapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // One level at a time: the folder right inside the one shown that holds the point.
    std::uint32_t node = folderAt(event->position().toPoint());
    // Climbs from the deepest hit until reaching the node whose parent is the top. A hit on the
    // top itself has a parent other than the top, so the climb ends at kNone and no signal is
    // emitted.
    while (node != kNone && tree_->node(node).parent != top_)
        node = tree_->node(node).parent;
    if (node != kNone)
        Q_EMIT folderOpened(node);
}

void SpaceMapView::contextMenuEvent(QContextMenuEvent* event)
{
    std::uint32_t node = kNone;
    // A menu opened from the keyboard uses the highlighted folder and is placed at the centre of
    // that folder's cell.
    if (event->reason() == QContextMenuEvent::Mouse)
        node = folderAt(event->pos());
    else
        node = highlighted_;
    if (node == kNone)
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(rectOf(node).center());
    Q_EMIT menuRequested(node, at);
}

}  // namespace dw::ui
