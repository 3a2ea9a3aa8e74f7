#include "ui/focus_landing.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "ui/focus_order.h"
#include "ui/frame_steps.h"

namespace varneth {

namespace {

// How long a landing waits for the page to be made: a frame at a time.
constexpr int kFrame = 16;
constexpr int kMostTries = 250;

}  // namespace

FocusLanding::FocusLanding(QWidget* window, std::function<QWidget*()> area, std::function<QWidget*()> page,
                           QStringList targets)
    : QObject(window), window_(window), area_(std::move(area)), page_(std::move(page)), targets_(std::move(targets)),
      timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &FocusLanding::land);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The focused control was deleted: the window has the keyboard and no focus.
        if (!now && QApplication::activeWindow() == window_->window()) request();
    });
}

bool FocusLanding::inArea(const QWidget* widget) const {
    const QWidget* area = area_ ? area_() : nullptr;
    if (!area) return false;
    // A dialog over the window counts as the page's: its focus lands there after it.
    bool overTheWindow = false;
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (up == area) return true;
        if (up == window_->window()) return overTheWindow;
        if (up->isWindow()) overTheWindow = true;
    }
    return false;
}

void FocusLanding::pageChanged() {
    // Where the focus is, and where the window will put it back once a
    // dialog over it (a folder picker) closes.
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* kept = window_->window()->focusWidget();
    if (!focus || !focus->isVisible() || inArea(focus) || !kept || !kept->isVisible() || inArea(kept)) request();
}

void FocusLanding::landInPage() { request(); }

void FocusLanding::landOn(std::function<QWidget*()> target) { request(std::move(target)); }

void FocusLanding::landAtStart() {
    chosen_ = {};
    pending_ = true;
    atStart_ = true;
    tries_ = 0;
    timer_->start(0);
}

bool FocusLanding::takeLostFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->isVisible() || !inArea(focus)) return false;
    request();
    // Until it lands the keys go to the window, not to the hidden control.
    window_->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusLanding::request(std::function<QWidget*()> target) {
    // Someone at the mouse sees where they are going: the page does not move under them.
    if (!lastInputWasKey_) return;
    // A landing asked for by name outlasts the page changes that come with it.
    if (target || !pending_) chosen_ = std::move(target);
    pending_ = true;
    tries_ = 0;
    timer_->start(0);
}

bool FocusLanding::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == window_->window()) {
        // Back from a dialog (a confirmation) during which the control that
        // had the keyboard went: Qt would hand it to the next control it
        // made, wherever that is.
        const QWidget* kept = window_->window()->focusWidget();
        if (lastInputWasKey_ && kept && !kept->isVisible() && inArea(kept)) {
            request();
            window_->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
    lastInputWasKey_ = event->type() == QEvent::KeyPress;
    // The person chose where to go on: that wins.
    if (pending_) {
        pending_ = false;
        atStart_ = false;
        chosen_ = {};
        timer_->stop();
    }
    return false;
}

QWidget* FocusLanding::pageTarget(QWidget* page) const {
    if (!page || !page->isVisible() || FrameSteps::pending() > 0) return nullptr;
    for (const QString& name : targets_)
        for (QWidget* candidate : page->findChildren<QWidget*>(name))
            if (candidate->isVisible() && candidate->isEnabled()) return candidate;
    return FocusOrder::tabStops(page).value(0);
}

void FocusLanding::land() {
    if (!pending_) return;
    QWidget* target = nullptr;
    if (QApplication::activeWindow() == window_->window()) {
        if (chosen_) {
            target = chosen_();
            if (target && (!target->isVisible() || !target->isEnabled())) target = nullptr;
        } else {
            target = pageTarget(page_ ? page_() : nullptr);
        }
    }
    if (!target) {
        if (++tries_ < kMostTries) {
            timer_->start(kFrame);
        } else {
            pending_ = false;
            atStart_ = false;
            chosen_ = {};
        }
        return;
    }
    // No key or click since it was lost: wherever the focus is now, Qt put it there.
    pending_ = false;
    chosen_ = {};
    target->setFocus(Qt::OtherFocusReason);
    FocusOrder::reveal(target);
    if (std::exchange(atStart_, false)) {
        QWidget* window = target->window();
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        // Controls that ring themselves from above (overlays) repaint with it.
        for (QWidget* up = target; up && up != window; up = up->parentWidget()) up->update();
    }
}

}  // namespace varneth
