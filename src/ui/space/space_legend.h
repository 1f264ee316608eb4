#pragma once

#include <QWidget>

namespace dw::ui {

// What the map's colours mean: a swatch and a name for each kind of file.
class SpaceLegend : public QWidget {
    Q_OBJECT
public:
    explicit SpaceLegend(QWidget* parent = nullptr);
};

}  // namespace dw::ui
