/*
 * Shared key and menu helpers for the editable lists. They map a key event to remove, menu or
 * nothing, call the matching callback, and work out where a context menu opens.
 */
#include "ui/settings/list_keys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace dw::ui {

ListKey listKeyOf(const QKeyEvent& event)
{
    // The keypad flag is dropped, so the keypad Delete counts like the main one. Any other
    // modifier, such as Shift+Delete, gives None.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
        return ListKey::Remove;
    if (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
        return ListKey::Menu;
    return ListKey::None;
}

bool handleListKey(const QKeyEvent& event, const std::function<void()>& remove,
                   const std::function<void()>& openMenu)
{
    switch (listKeyOf(event)) {
    case ListKey::Remove:
        remove();
        return true;
    case ListKey::Menu:
        openMenu();
        return true;
    case ListKey::None:
        break;
    }
    return false;
}

QPoint listMenuPos(const QAbstractItemView& view, const QContextMenuEvent* event)
{
    // Only a mouse-caused event uses the pointer. A keyboard event, or the null passed for
    // Shift+F10, places the menu under the current entry.
    if (event && event->reason() == QContextMenuEvent::Mouse)
        return event->globalPos();
    const QRect current = view.visualRect(view.currentIndex());
    // With no current entry the rectangle is invalid, and the menu opens at the viewport's
    // top-left.
    const QPoint at = current.isValid() ? current.bottomLeft() : QPoint(0, 0);
    // visualRect is in viewport coordinates, so the viewport does the mapping to the screen.
    return view.viewport()->mapToGlobal(at);
}

}  // namespace dw::ui
