#include "ui/arrow_choice.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>

#include "ui/focus_order.h"

namespace varneth {

ArrowChoice::ArrowChoice(const QList<QAbstractButton*>& buttons, int columns, QObject* parent)
    : QObject(parent), columns_(columns) {
    for (QAbstractButton* button : buttons) {
        buttons_.append(button);
        button->installEventFilter(this);
    }
    setChosen(-1);
}

void ArrowChoice::setChosen(int index) {
    chosen_ = index >= 0 && index < buttons_.size() ? index : -1;
    const int stop = std::max(0, chosen_);
    QAbstractButton* focused = nullptr;
    for (int i = 0; i < buttons_.size(); ++i) {
        QAbstractButton* button = buttons_[i];
        if (!button) continue;
        if (button->hasFocus()) focused = button;
        button->setFocusPolicy(i == stop ? Qt::TabFocus : Qt::NoFocus);
    }
    if (focused && chosen_ >= 0 && buttons_[chosen_] && focused != buttons_[chosen_])
        buttons_[chosen_]->setFocus(Qt::OtherFocusReason);
}

bool ArrowChoice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    const int from = buttons_.indexOf(qobject_cast<QAbstractButton*>(watched));
    if (from < 0) return false;
    const bool rtl = buttons_[from]->layoutDirection() == Qt::RightToLeft;
    const int line = columns_ > 0 ? columns_ : 1;
    int step = 0;
    switch (key->key()) {
        case Qt::Key_Left: step = rtl ? 1 : -1; break;
        case Qt::Key_Right: step = rtl ? -1 : 1; break;
        case Qt::Key_Up: step = -line; break;
        case Qt::Key_Down: step = line; break;
        default: return false;
    }
    // An arrow with nowhere to go stays here: it neither scrolls what holds
    // the buttons nor leaves for another control.
    const int to = from + step;
    if (to < 0 || to >= buttons_.size()) return true;
    QAbstractButton* target = buttons_[to];
    if (!target || !target->isEnabled() || target->isHidden()) return true;
    // The focus moves first: choosing may rebuild what holds the buttons,
    // which then puts the focus back on the chosen one.
    target->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    FocusOrder::reveal(target);
    target->click();
    return true;
}

}  // namespace varneth
