#pragma once

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace varneth {

// The pressed flag of the press look and its spring between released (0) and
// pressed (1). Widgets that paint themselves read progress() and apply
// SharedGeometry::pressTransform; with animations off it jumps.
class PressAnimator : public QObject {
    Q_OBJECT
public:
    explicit PressAnimator(QObject* parent = nullptr);

    bool isPressed() const { return pressed_; }
    double progress() const { return progress_; }
    void setPressed(bool pressed);

Q_SIGNALS:
    void progressChanged();

private:
    bool pressed_ = false;
    double progress_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

// Gives any widget the press look from the first click or touch until the
// release, while its own click handling runs as before. A button follows its
// pressed/released signals (so the keyboard presses it too); any other
// widget follows its mouse and touch events, which it still receives.
// Owned by the widget.
class TactilePress : public QObject {
    Q_OBJECT
public:
    static TactilePress* attach(QWidget* widget);
    PressAnimator* animator() const { return animator_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TactilePress(QWidget* widget);
    PressAnimator* animator_;
};

}  // namespace varneth
