#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;

namespace varneth {

// Buttons that make one choice, worked by keyboard as a group of radio
// buttons: Tab stops only at the chosen one (the first while none is), and
// the arrow keys choose the one beside the focused one, pressing it as a
// click would, and keep the keyboard on it. Left and Right go along a line
// (mirrored right to left); Up and Down go a line up or down in a grid, or
// back and on in a single line. GUI thread; the buttons outlive it or are
// dropped as they go.
class ArrowChoice : public QObject {
    Q_OBJECT
public:
    // `columns`: how many buttons stand in a line of the grid; 0 for a
    // single line.
    ArrowChoice(const QList<QAbstractButton*>& buttons, int columns, QObject* parent);

    // The chosen button's place in the list, -1 for none. A focus on another
    // of the buttons moves to it, so the keyboard stays where the choice is.
    void setChosen(int index);
    int chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QAbstractButton>> buttons_;
    int columns_;
    int chosen_ = -1;
};

}  // namespace varneth
