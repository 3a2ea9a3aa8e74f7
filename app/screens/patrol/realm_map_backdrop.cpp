/*
 * Draws a realm's territory sketch from a generator seeded by its shield, so the same identity
 * always yields the same blob and dots. seed() hashes the identity's fields, drawing() consumes
 * the generator in a fixed order (the blob first, then six dot groups), and draw() paints that
 * geometry in colours from the current look. RealmMapBackdropView calls draw() on every paint and
 * can add a ring on top.
 */
#include "screens/patrol/realm_map_backdrop.h"

#include <cmath>
#include <string>

#include <QPainter>

#include "foundation/fnv1a.h"
#include "ui/look.h"

namespace varneth {

uint64_t RealmMapBackdrop::seed(const tessik::RealmIdentity& identity) {
    std::string text;
    text += identity.shape.rawValue();
    // The '|' between fields keeps values from running together, so raw values "ab" and "c" hash
    // differently from "a" and "bc".
    text += '|';
    text += identity.division.rawValue();
    text += '|';
    text += identity.primary.rawValue();
    text += '|';
    text += identity.secondary.rawValue();
    text += '|';
    text += identity.charge.rawValue();
    return tessik::Fnv1a::hash(text);
}

QPainterPath RealmMapBackdrop::blobPath(const QRectF& rect, tessik::SeededGenerator& generator) {
    const int n = 10 + int(generator.random(5));
    const double cx = rect.center().x(), cy = rect.center().y();
    const double rx = (rect.width() * 0.5) * 0.92;
    const double ry = (rect.height() * 0.5) * 0.92;
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
        // Each vertex's radius is scaled by 1 ± 0.18, so it lies between about 0.75 and 1.09 of
        // the half-size (0.92 × 0.82 and 0.92 × 1.18).
        const double f = 1 + generator.closedRange(-0.18, 0.18);
        const double share = double(i) / double(n);
        // Angles are evenly spaced around the full turn: with n = 12, each step is 30 degrees.
        const double theta = (share + share) * M_PI;
        const QPointF vertex(cx + rx * std::cos(theta) * f, cy + ry * std::sin(theta) * f);
        if (i == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    path.closeSubpath();
    return path;
}

RealmMapBackdrop::Drawing RealmMapBackdrop::drawing(const QSizeF& size, const tessik::RealmIdentity& identity) {
    // A fresh generator per call, drawn from in an unchanging order, is what makes repeated paints
    // agree; adding or reordering a draw here changes every realm's territory.
    tessik::SeededGenerator generator(seed(identity));
    Drawing d;
    d.blob = blobPath(QRectF(QPointF(0, 0), size), generator);
    for (int group = 0; group < 6; ++group) {
        // Group centres stay within 12% to 88% of each side, and their marks spread up to 8 pixels
        // around them with radii from 1 to 2.2.
        const double fx = generator.closedRange(0.12, 0.88);
        const double fy = generator.closedRange(0.12, 0.88);
        const int marks = int(generator.random(3)) + 3;
        const QPointF centre(size.width() * fx, size.height() * fy);
        for (int m = 0; m < marks; ++m) {
            const double dx = generator.closedRange(-8, 8);
            const double dy = generator.closedRange(-8, 8);
            const double radius = generator.closedRange(1.0, 2.2);
            d.marks.push_back({centre + QPointF(dx, dy), radius});
        }
    }
    return d;
}

void RealmMapBackdrop::draw(QPainter& painter, const QSizeF& size, const tessik::RealmIdentity& identity,
                            const Colours& colours) {
    const Drawing d = drawing(size, identity);
    // save/restore leaves the caller's painter as it was, so the view's ring drawn afterwards
    // starts from its own settings.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colours.paperShade;
    // Alphas are scaled, not replaced, so a palette colour that is already translucent gets
    // fainter still; an opaque ink gives an edge at 0.25.
    fill.setAlphaF(fill.alphaF() * 0.5);
    painter.fillPath(d.blob, fill);
    QColor edge = colours.ink;
    edge.setAlphaF(edge.alphaF() * 0.25);
    QPen pen(edge, 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt's dash pattern counts in pen widths.
    pen.setDashPattern({4 / 1.2, 3 / 1.2});
    painter.strokePath(d.blob, pen);
    QColor dot = colours.ink;
    dot.setAlphaF(dot.alphaF() * 0.09);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    for (const Mark& mark : d.marks) painter.drawEllipse(mark.centre, mark.radius, mark.radius);
    painter.restore();
}

RealmMapBackdropView::RealmMapBackdropView(const tessik::RealmIdentity& identity, QWidget* parent)
    : QWidget(parent), identity_(identity) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RealmMapBackdropView::setIdentity(const tessik::RealmIdentity& identity) {
    // An unchanged identity skips the repaint.
    if (identity == identity_) return;
    identity_ = identity;
    update();
}

void RealmMapBackdropView::setRingColor(const QColor& color) {
    ring_ = color;
    update();
}

void RealmMapBackdropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look look = currentLook();
    RealmMapBackdrop::draw(painter, QSizeF(size()), identity_,
                           {look.color(PaletteColor::paperShade), look.color(PaletteColor::ink)});
    if (ring_.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(ring_, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on the circle, so inset by half its width to stay inside.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

}  // namespace varneth
