#pragma once

#include <functional>

#include <QObject>
#include <QStringList>

class QTimer;
class QWidget;

namespace varneth {

// Keeps the keyboard with the page when what had it goes away. A control
// hidden or made again (a page replaced, its sections remade after a grant
// or a patrol), also while a dialog over the window had the keyboard, would
// hand the focus to the window's first stop; here it goes to the page's next
// action instead, once the page has been made, when the person works by
// keyboard and has not pressed a key or clicked in the meantime. GUI thread.
class FocusLanding : public QObject {
    Q_OBJECT
public:
    // `area`: the part of the window a lost focus lands in again (the page
    // column); `page`: the page shown now; `targets`: object names of the
    // controls to land on, most wanted first (else the page's first stop).
    FocusLanding(QWidget* window, std::function<QWidget*()> area, std::function<QWidget*()> page,
                 QStringList targets);

    // The page was replaced: a focus that was in the old one lands in the new.
    void pageChanged();
    // The page shown now is one the person asked for from outside it (a realm
    // just granted from the sidebar): the focus lands in it from wherever it
    // is, the button that asked or where Qt moved it when that button went.
    void landInPage();
    // As landInPage, on the control `target` gives (nothing while it is not
    // there yet) wherever it is in the window: a realm's row in the sidebar
    // after a removal. A page changing meanwhile does not take its place.
    void landOn(std::function<QWidget*()> target);
    // The window came on screen, or the walkthrough over it went: the
    // keyboard starts on the page's next action, not the window's first
    // control (the sidebar's header), whatever the last input was, or on
    // the page's first control when it has none of its own (the
    // territories' Refresh), and shows its ring, as the place Return presses.
    void landAtStart();
    // From the window's focusNextPrevChild: true when the move is Qt's own,
    // for a focused control being hidden in the area, and the focus will land.
    bool takeLostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inArea(const QWidget* widget) const;
    void request(std::function<QWidget*()> target = {});
    void land();
    QWidget* pageTarget(QWidget* page) const;

    QWidget* window_;
    std::function<QWidget*()> area_;
    std::function<QWidget*()> page_;
    QStringList targets_;
    QTimer* timer_;
    // The control a pending landing asked for; none: the page's next action.
    std::function<QWidget*()> chosen_;
    bool pending_ = false;
    // The pending landing is the start's, which rings the page's next action.
    bool atStart_ = false;
    bool lastInputWasKey_ = false;
    int tries_ = 0;
};

}  // namespace varneth
