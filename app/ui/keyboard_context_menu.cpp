/*
 * Shift+F10 (with Shift alone) or the Menu key (with at most the keypad modifier) becomes a
 * keyboard context-menu event at the centre of the focused control, sent only when the key is
 * addressed to that control; item views are left to open their own menu.
 */
#include "ui/keyboard_context_menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace varneth {

bool KeyboardContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool menuKey = key->key() == Qt::Key_Menu && !(key->modifiers() & ~Qt::KeypadModifier);
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) return false;
    QWidget* focus = QApplication::focusWidget();
    // A list opens the menu of its current row itself.
    if (!focus || focus != watched || qobject_cast<QAbstractItemView*>(focus)) return false;
    const QPoint at(focus->width() / 2, focus->height() / 2);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), key->modifiers());
    QApplication::sendEvent(focus, &menu);
    return true;
}

}  // namespace varneth
