/*
 * Builds the colour key shown under the map. A wrapping caption fills the top row. Below it, each
 * file kind gets a square swatch and its name, three kinds to a row, with each kind using two grid
 * columns: swatch, then name. Colours and names come from spaceKindColour and spaceKindName.
 */
#include "ui/space/space_legend.h"

#include "ui/controls/ui_texts.h"
#include "ui/space/space_kind_colours.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace dw::ui {

namespace {

constexpr int kColumns = 3;

// Fills the square with the colour and outlines it in translucent black. Drawing the outline to
// side - 1 keeps the one-pixel border inside the pixmap.
QPixmap swatch(const QColor& colour, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawRect(0, 0, side - 1, side - 1);
    return pixmap;
}

}  // namespace

SpaceLegend::SpaceLegend(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    auto* caption = new QLabel(text::qs(text::SpaceLegendCaption), this);
    caption->setWordWrap(true);
    grid->addWidget(caption, 0, 0, 1, kColumns * 2);
    // The swatch is two pixels shorter than a text line, so it fits within the name's row.
    const int side = fontMetrics().height() - 2;
    // Named kinds first, "Прочее" last.
    const dw::SpaceFileKind order[] = {dw::SpaceFileKind::Images,    dw::SpaceFileKind::Video,
                                       dw::SpaceFileKind::Audio,     dw::SpaceFileKind::Documents,
                                       dw::SpaceFileKind::Archives,  dw::SpaceFileKind::Programs,
                                       dw::SpaceFileKind::Other};
    int slot = 0;
    for (dw::SpaceFileKind kind : order) {
        // Row 0 holds the caption. For example, slot 4 goes to row 1 + 4 / 3 = 2 and column (4 %
        // 3) * 2 = 2, and its name goes in column 3.
        const int row = 1 + slot / kColumns;
        const int column = (slot % kColumns) * 2;
        auto* box = new QLabel(this);
        box->setPixmap(swatch(spaceKindColour(kind), side));
        grid->addWidget(box, row, column);
        grid->addWidget(new QLabel(spaceKindName(kind), this), row, column + 1);
        ++slot;
    }
    // Only the name columns (1, 3 and 5) stretch, so the swatches keep their width and any spare
    // width goes to the text.
    for (int column = 0; column < kColumns; ++column)
        grid->setColumnStretch(column * 2 + 1, 1);
}

}  // namespace dw::ui
