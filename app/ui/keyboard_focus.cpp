/*
 * One application-wide filter tracks whether the last input was a key: any key other than a bare
 * modifier sets the flag, and a mouse press on a widget clears it. After a key, focus that arrives
 * or a window that activates gets the ring through its window's mark, and a menu that is shown
 * starts on its first usable item. For key presses addressed to the focused widget, Return and
 * keypad Enter click a focused button, and Ctrl+Tab in an item view is re-sent as a plain Tab or
 * Backtab.
 */
#include "ui/keyboard_focus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace varneth {

namespace {

bool plainOrKeypad(const QKeyEvent& key) { return !(key.modifiers() & ~Qt::KeypadModifier); }

void showRing(QWidget* focus) {
    QWidget* window = focus->window();
    // Once the window carries the mark, every later focus in it draws its ring through
    // FocusRing::shows, so there is nothing to redo.
    if (window->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    focus->update();
    // Controls that ring themselves from above (overlays) repaint with it.
    for (QWidget* up = focus->parentWidget(); up && up != window; up = up->parentWidget()) up->update();
}

void startOnFirstItem(QMenu* menu) {
    // A menu that already has an active action keeps it; otherwise the first visible, enabled
    // entry that is not a separator is chosen, skipping leading separators and disabled entries.
    if (menu->activeAction()) return;
    for (QAction* action : menu->actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            return;
        }
}

}  // namespace

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Only presses on widgets clear the flag; the same press reaching a non-widget
            // receiver is ignored.
            if (qobject_cast<QWidget*>(watched)) lastInputWasKey_ = false;
            return false;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Modifiers alone are no move of the keyboard's own.
            if (key->key() != Qt::Key_Shift && key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt &&
                key->key() != Qt::Key_Meta)
                lastInputWasKey_ = true;
            QWidget* focus = QApplication::focusWidget();
            // Key handling applies only when the event is delivered to the focused widget itself.
            if (!focus || focus != watched) return false;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plainOrKeypad(*key)) {
                auto* button = qobject_cast<QAbstractButton*>(focus);
                // Return on anything other than a button, such as a field or list, passes through
                // unchanged.
                if (!button) return false;
                // The key is consumed even when it auto-repeats or the button is disabled, so a
                // held Return clicks once and never reaches a default button.
                if (!key->isAutoRepeat() && button->isEnabled()) button->click();
                return true;
            }
            const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                                 (key->modifiers() & Qt::ControlModifier);
            if (ctrlTab && qobject_cast<QAbstractItemView*>(focus)) {
                // Back is either Backtab or Tab with Shift. The re-sent event drops Ctrl, so the
                // view handles it exactly as it would a plain Tab or Shift+Backtab.
                const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                              back ? Qt::ShiftModifier : Qt::NoModifier);
                QApplication::sendEvent(focus, &tab);
                return true;
            }
            return false;
        }
        case QEvent::FocusIn: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Only a widget that holds the focus at this moment is marked.
            if (lastInputWasKey_ && widget && widget == QApplication::focusWidget()) showRing(widget);
            return false;
        }
        case QEvent::WindowActivate:
            // A window that opened (or came back) after a key press: showing it
            // cleared its mark, so its focus gets the ring here.
            if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow() && lastInputWasKey_)
                if (QWidget* focus = window->focusWidget()) showRing(focus);
            return false;
        case QEvent::Show:
            // A menu opened after a mouse press keeps no active item, as a menu opened by a click
            // normally does.
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && lastInputWasKey_) startOnFirstItem(menu);
            return false;
        default: return false;
    }
}

}  // namespace varneth
