#pragma once

#include <QPoint>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;

namespace dw::ui {

// What a key asks of an editable list: Delete removes the selected entry,
// Shift+F10 opens the context menu as the menu key does.
enum class ListKey { None, Remove, Menu };
ListKey listKeyOf(const QKeyEvent& event);

// Where the context menu of `view` opens, in global coordinates: at the mouse
// for a click, below the current entry (or at the list's corner) when it was
// asked for from the keyboard.
QPoint listMenuPos(const QAbstractItemView& view, const QContextMenuEvent* event);

}  // namespace dw::ui
