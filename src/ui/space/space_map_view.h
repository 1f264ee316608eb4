#pragma once

#include "engine/space/space_treemap.h"

#include <QWidget>

#include <vector>

namespace dw::ui {

// The squarified treemap of one folder of a SpaceTree (layoutSpaceTree):
// each folder a rectangle in the colour of the kind of file that fills it
// most, nested inside its parent with a thin frame; names where they fit.
// A click picks the deepest folder under the pointer; a double click opens
// the map one level down, into the folder right inside the one shown.
class SpaceMapView : public QWidget {
    Q_OBJECT
public:
    explicit SpaceMapView(QWidget* parent = nullptr);

    // Shows `tree` (nullptr: nothing) from `top`; the tree must outlive its showing.
    void setTree(const dw::SpaceTree* tree, std::uint32_t top);
    void setTop(std::uint32_t top);
    std::uint32_t top() const { return top_; }
    // The folder drawn with the selection's frame (kNone: none).
    void setHighlighted(std::uint32_t node);
    std::uint32_t highlighted() const { return highlighted_; }
    // The tree changed (a folder went): lay out again.
    void refresh();

    // The deepest folder drawn at `point`, or kNone.
    std::uint32_t folderAt(const QPoint& point) const;
    // Where folder `node` is drawn; empty when it is not.
    QRect rectOf(std::uint32_t node) const;
    const std::vector<dw::SpaceCell>& cells() const;

    QSize sizeHint() const override { return {400, 300}; }
    QSize minimumSizeHint() const override { return {120, 90}; }

Q_SIGNALS:
    void folderClicked(std::uint32_t node);
    void folderOpened(std::uint32_t node);
    void menuRequested(std::uint32_t node, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layOut() const;

    const dw::SpaceTree* tree_ = nullptr;
    std::uint32_t top_ = 0xffffffffu;
    std::uint32_t highlighted_ = 0xffffffffu;
    mutable std::vector<dw::SpaceCell> cells_;
    mutable bool dirty_ = true;
};

}  // namespace dw::ui
