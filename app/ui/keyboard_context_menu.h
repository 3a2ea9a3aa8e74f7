#pragma once

#include <QObject>

namespace varneth {

// Shift+F10 and the Menu key open the focused control's context menu, as a
// right click on it does. Installed once on the application.
class KeyboardContextMenu : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace varneth
