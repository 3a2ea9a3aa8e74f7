/*
 * Chooses the colours for the keyboard focus ring and for control outlines, and strokes the ring.
 * outline starts from an opaque preferred colour and moves it toward the ink in tenths until its
 * weakest contrast across the page surfaces meets the minimum; color and controlOutline apply that
 * rule to the dark fern and to a card-ink blend. shows decides whether a ring is drawn at all,
 * paint strokes it, and Overlay is a child widget that paints a control's ring above the widgets
 * covering it, following the control's size and focus through an event filter.
 */
#include "ui/focus_ring.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

#include "ui/look.h"

namespace varneth::FocusRing {

namespace {

// Every surface a control is drawn on: the paper, the card, the sidebar's
// shade over the paper and the browse page's card over the paper.
double leastContrast(const Look& look, const QColor& colour) {
    // A translucent surface is composited onto the paper by its alpha before it is measured, so a
    // card at alpha 0.5 counts as the channel-by-channel average of card and paper.
    const QColor paper = look.color(PaletteColor::paper);
    auto over = [&](const QColor& top) {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + paper.redF() * (1 - a)),
                                float(top.greenF() * a + paper.greenF() * (1 - a)),
                                float(top.blueF() * a + paper.blueF() * (1 - a)));
    };
    // 21:1 is the highest contrast ratio two colours can have, so every surface can only lower it.
    double least = 21;
    for (const QColor& surface : {paper, over(look.color(PaletteColor::cardSurface)),
                                  over(look.color(PaletteColor::paperShade, 0.78)),
                                  over(look.color(PaletteColor::paperShade))})
        least = std::min(least, contrastRatio(colour, surface));
    return least;
}

// A straight per-channel blend that ignores alpha and returns an opaque colour: t 0 gives a, t 1
// gives b, and t 0.3 is 30% of the way to b.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

QColor outline(const Look& look, const QColor& preferred, double minimum) {
    const QColor ink = look.color(PaletteColor::ink);
    QColor colour = preferred;
    // The ring is judged and drawn fully opaque, whatever the alpha of the preferred colour.
    colour.setAlphaF(1);
    // Every step mixes from the original colour, so the steps do not compound. Step 10 is the ink
    // itself and is returned even if it still falls short. For example, a colour at 2.5:1 with a
    // minimum of 3 tries 10%, then 20% toward the ink, and so on, stopping at the first mix that
    // reaches 3.
    for (int step = 1; step <= 10 && leastContrast(look, colour) < minimum; ++step)
        colour = mix(preferred, ink, step / 10.0);
    return colour;
}

QColor controlOutline(const Look& look) {
    // Starts 45% of the way from the card surface to the ink, then moves further toward the ink
    // only if that falls below 3:1 on some surface.
    return outline(look, mix(look.color(PaletteColor::cardSurface), look.color(PaletteColor::ink), 0.45));
}

// The ring is held to kRingContrast (4.5) instead of the default 3 used for outlines.
QColor color(const Look& look) { return outline(look, look.color(PaletteColor::fernDark), kRingContrast); }

QColor onAccentColor(const Look& look) { return look.onAccent(); }

QColor aroundAccentColor(const Look& look) { return look.color(PaletteColor::ink); }

namespace {

class Overlay : public QWidget {
public:
    Overlay(QWidget* control, double radius, const QMarginsF& inset)
        : QWidget(control), control_(control), radius_(radius), inset_(inset) {
        // Clicks pass through to the control, and no background is painted, so only the ring's
        // stroke covers the control's face.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Filtering the control's own events keeps the overlay the control's size and on top of
        // its other children.
        control->installEventFilter(this);
        setGeometry(control->rect());
        // Raising puts the overlay above siblings made before it; ChildAdded raises it again so
        // that children added later do not cover the ring.
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_) {
            switch (event->type()) {
                case QEvent::Resize: setGeometry(control_->rect()); break;
                case QEvent::FocusIn:
                case QEvent::FocusOut:
                    raise();
                    // Focus changes repaint the overlay so the ring appears or goes away with the
                    // control's focus.
                    update();
                    break;
                case QEvent::ChildAdded: raise(); break;
                default: break;
            }
        }
        // The overlay only watches; the control still receives every event.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        // Paints nothing unless the control has the focus and its window's focus moved by
        // keyboard.
        if (!shows(*control_)) return;
        QPainter painter(this);
        paint(painter, QRectF(rect()).marginsRemoved(inset_), radius_, color(currentLook()));
    }

private:
    QWidget* control_;
    double radius_;
    QMarginsF inset_;
};

}  // namespace

// The overlay is the control's child, so Qt deletes it with the control; no pointer to it is kept.
void attachOverlay(QWidget* control, double radius, const QMarginsF& inset) { new Overlay(control, radius, inset); }

bool shows(const QWidget& control) {
    // WA_KeyboardFocusChange on the window is the mark that focus moved by keyboard there, so a
    // focus that came from a click alone draws no ring.
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
    // save and restore hand the caller back its pen, brush, opacity and hints. The opacity is set
    // to 1 so the ring shows at full strength even on a button painted faded.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, kWidth));
    // A pen is centred on its path, so the rectangle and radius shrink by half the width to keep
    // the stroke inside. With kWidth 2, a 100×30 rect with radius 7 is stroked as 98×28 from (1,1)
    // with radius 6, and the radius is floored at 0.
    const double half = kWidth / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
    painter.restore();
}

}  // namespace varneth::FocusRing
