#pragma once

#include "engine/space/space_file_kind.h"

#include <QColor>
#include <QString>

namespace dw::ui {

// The map's colour for a kind of file: distinct hues of one lightness, so
// that dark names stay readable on every one of them.
QColor spaceKindColour(dw::SpaceFileKind kind);
// The kind's name in the legend.
QString spaceKindName(dw::SpaceFileKind kind);

}  // namespace dw::ui
