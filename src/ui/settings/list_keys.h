#pragma once

#include <QPoint>

#include <functional>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;

namespace dw::ui {

// What a key asks of an editable list: Delete removes the selected entry,
// Shift+F10 opens the context menu as the menu key does.
enum class ListKey { None, Remove, Menu };
ListKey listKeyOf(const QKeyEvent& event);
// Calls `remove` or `openMenu` for those keys; false for any other key,
// which the list then handles as usual.
bool handleListKey(const QKeyEvent& event, const std::function<void()>& remove,
                   const std::function<void()>& openMenu);

// Where the context menu of `view` opens, in global coordinates: at the mouse
// for a click, below the current entry (or at the list's corner) when it was
// asked for from the keyboard.
QPoint listMenuPos(const QAbstractItemView& view, const QContextMenuEvent* event);

}  // namespace dw::ui
