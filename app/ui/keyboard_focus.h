#pragma once

#include <QObject>

namespace varneth {

// What the keyboard does the same way in every window. Installed once on the
// application:
// - Return and keypad Enter press the focused button, as Space does; a
//   dialog's default button takes them only when no button has the focus.
// - Once the last thing the user did was press a key, focus that lands
//   anywhere (a window or dialog that opens, a page that moves it on) shows
//   its ring; before any key, none does.
// - A menu that opens from the keyboard starts on its first item, so Return
//   runs it.
// - Ctrl+Tab and Ctrl+Shift+Tab leave a list or table as Tab does.
class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the user's last input was a key rather than a click.
    bool lastInputWasKey() const { return lastInputWasKey_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool lastInputWasKey_ = false;
};

}  // namespace varneth
