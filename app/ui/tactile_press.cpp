/*
 * Gives widgets a press look driven by a progress value from 0 to 1. PressAnimator moves that
 * value along a spring, or jumps when animations are off, and signals each step. PressEffect is
 * installed as the widget's graphics effect; it repaints on each signal and draws the widget's
 * pixmap through SharedGeometry's press transform and opacity. TactilePress connects the two,
 * using a button's pressed and released signals or an event filter for other widgets.
 */
#include "ui/tactile_press.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

#include "ui/animations.h"
#include "ui/shared_geometry.h"

namespace varneth {

namespace {

// Draws the widget (with its children) through the press transform.
class PressEffect : public QGraphicsEffect {
public:
    PressEffect(PressAnimator* animator, QObject* parent) : QGraphicsEffect(parent), animator_(animator) {
        // Each progress step schedules a repaint, so the widget redraws for the whole spring.
        connect(animator, &PressAnimator::progressChanged, this, [this] { update(); });
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        // The offset can carry the content past the right and bottom edges.
        return rect.adjusted(0, 0, 2, 2);
    }

protected:
    void draw(QPainter* painter) override {
        const double progress = animator_->progress();
        // At rest the widget draws directly, without being rendered into a pixmap.
        if (progress <= 0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        const QRectF rect(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * SharedGeometry::pressLook(progress).opacity);
        // Combined with the painter's existing transform, so the widget still draws at its place
        // in the parent.
        painter->setTransform(SharedGeometry::pressTransform(rect, progress), true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    PressAnimator* animator_;
};

}  // namespace

PressAnimator::PressAnimator(QObject* parent) : QObject(parent) {}

void PressAnimator::setPressed(bool pressed) {
    // A repeated press or release leaves the running spring alone.
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const double target = pressed ? 1.0 : 0.0;
    if (!Animations::enabled()) {
        if (animation_) animation_->stop();
        progress_ = target;
        Q_EMIT progressChanged();
        return;
    }
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        const double settle = SharedGeometry::springSettleSeconds(SharedGeometry::kPressSpringResponse);
        // The settle time rounded up to whole milliseconds: a settle of 0.3504 s gives 351 ms.
        animation_->setDuration(static_cast<int>(std::ceil(settle * 1000)));
        QEasingCurve spring;
        // Maps normalized time t to the spring position at t times the settle time. It returns
        // exactly 1 at the end, so progress lands on its target.
        spring.setCustomType([](qreal t) {
            static const double settleSeconds =
                SharedGeometry::springSettleSeconds(SharedGeometry::kPressSpringResponse);
            if (t >= 1) return 1.0;
            return SharedGeometry::springPosition(t * settleSeconds, SharedGeometry::kPressSpringResponse);
        });
        animation_->setEasingCurve(spring);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toDouble();
            Q_EMIT progressChanged();
        });
    }
    // The spring starts from wherever the look is now.
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

TactilePress* TactilePress::attach(QWidget* widget) {
    // At most one TactilePress per widget: an existing direct child is returned instead of a
    // second effect being attached.
    if (auto* existing = widget->findChild<TactilePress*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new TactilePress(widget);
}

TactilePress::TactilePress(QWidget* widget) : QObject(widget), animator_(new PressAnimator(this)) {
    widget->setGraphicsEffect(new PressEffect(animator_, widget));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::pressed, animator_, [this] { animator_->setPressed(true); });
        connect(button, &QAbstractButton::released, animator_, [this] { animator_->setPressed(false); });
    } else {
        widget->installEventFilter(this);
    }
}

bool TactilePress::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin: animator_->setPressed(true); break;
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        // Hide also releases, so a widget hidden mid-press does not come back pressed.
        case QEvent::Hide: animator_->setPressed(false); break;
        default: break;
    }
    // Nothing is filtered out, so the widget still receives every event.
    return QObject::eventFilter(watched, event);
}

}  // namespace varneth
