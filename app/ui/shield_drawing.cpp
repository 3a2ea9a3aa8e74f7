/*
 * Draws a realm's shield from its identity. fieldRect insets the canvas, and shieldPath outlines
 * the field in the identity's shape. drawDivision fills that outline with primary and secondary
 * colours, clipping to it. drawCharge draws the emblem in the card surface colour inside a centred
 * square. The ink outline is stroked last. renderWithShadow rasterises the shield to an image over
 * a tinted, offset silhouette of itself. The path builders depend only on the rectangle they are
 * given.
 */
#include "ui/shield_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace varneth {

namespace {

using Identity = tessik::RealmIdentity;

// The returned triangle is closed, so a fill covers its interior.
QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Wraps a rectangle in a path so it can go through fill().
QPainterPath rectPath(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// A ring: the ellipse in `rect` with the ellipse in `rect` inset by `inset`
// taken out, filled even-odd.
QPainterPath ring(const QRectF& rect, qreal inset) {
    QPainterPath path;
    // The rule set here is overwritten by fill(), so callers pass Qt::OddEvenFill again to keep
    // the hole open.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(rect);
    path.addEllipse(rect.adjusted(inset, inset, -inset, -inset));
    return path;
}

// The path is taken by value so its fill rule can be set without touching the caller's path. The
// default winding rule would fill a ring's hole.
void fill(QPainter& painter, QPainterPath path, const QColor& color, Qt::FillRule rule = Qt::WindingFill) {
    path.setFillRule(rule);
    painter.fillPath(path, color);
}

}  // namespace

QRectF ShieldDrawing::fieldRect(const QSizeF& canvas) {
    // Leaves a 4% margin on each side for the outline stroke: a 100×120 canvas gives (4, 4.8, 92,
    // 110.4).
    return QRectF(0.04 * canvas.width(), 0.04 * canvas.height(), 0.92 * canvas.width(), 0.92 * canvas.height());
}

QPainterPath ShieldDrawing::shieldPath(Identity::FieldShape shape, const QRectF& field) {
    switch (shape) {
    case Identity::FieldShape::round: {
        QPainterPath path;
        path.addEllipse(field);
        return path;
    }
    case Identity::FieldShape::kite:
        return kitePath(field);
    case Identity::FieldShape::banner:
        return bannerPath(field);
    case Identity::FieldShape::square:
        // The square's corners have a radius of 16% of the width, so a width of 92 gives 14.72,
        // passed to the member continuousRoundedRect.
        return continuousRoundedRect(field, 0.16 * field.width());
    }
    // A shape value outside these cases yields an empty path, so nothing is filled or outlined.
    return {};
}

QPainterPath ShieldDrawing::kitePath(const QRectF& r) {
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath path;
    // Straight sides run from 12% to 50% of the height. Two cubics then meet in a point at the
    // bottom centre, and the top closes with a cubic whose controls sit on r.top(), bowing the top
    // edge upward.
    path.moveTo(r.left(), y + 0.12 * h);
    path.lineTo(r.left(), y + 0.5 * h);
    path.cubicTo(QPointF(r.left(), y + 0.86 * h), QPointF(r.center().x() - 0.18 * w, r.bottom()),
                 QPointF(r.center().x(), r.bottom()));
    path.cubicTo(QPointF(r.center().x() + 0.18 * w, r.bottom()), QPointF(r.right(), y + 0.86 * h),
                 QPointF(r.right(), y + 0.5 * h));
    path.lineTo(r.right(), y + 0.12 * h);
    path.cubicTo(QPointF(x + 0.75 * w, r.top()), QPointF(x + 0.25 * w, r.top()), QPointF(r.left(), y + 0.12 * h));
    path.closeSubpath();
    return path;
}

QPainterPath ShieldDrawing::bannerPath(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    // The notch rises 22% of the height from the bottom to the centre.
    path.lineTo(r.center().x(), r.bottom() - 0.22 * r.height());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath ShieldDrawing::chevronPath(const QRectF& r) {
    // The band is 24% of the height thick, with its lower apex at the centre and its legs ending
    // at the bottom corners. For a height of 100, the top apex is at midY - 24.
    const qreal t = 0.24 * r.height();
    const qreal midX = r.center().x(), midY = r.center().y();
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(midX, midY);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.right(), r.bottom() - t);
    path.lineTo(midX, midY - t);
    path.lineTo(r.left(), r.bottom() - t);
    path.closeSubpath();
    return path;
}

QPainterPath ShieldDrawing::starPath(int points, const QRectF& r) {
    const QPointF c = r.center();
    const qreal outer = 0.5 * std::min(r.width(), r.height());
    const qreal inner = 0.42 * outer;
    QPainterPath path;
    // Alternates between 2 × points outer and inner vertices, starting straight up at -π/2. With 5
    // points, the vertices lie 36° apart.
    for (int i = 0; i < 2 * points; ++i) {
        const qreal angle = (qreal(i) / (2 * points)) * 2 * M_PI - M_PI / 2;
        const qreal radius = i % 2 == 0 ? outer : inner;
        const QPointF vertex(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    path.closeSubpath();
    return path;
}

QPainterPath ShieldDrawing::continuousRoundedRect(const QRectF& rect, qreal radius) {
    // Each corner runs over 1.52866 r of its edges as three joined cubic pieces,
    // so the curvature grows gradually instead of jumping as a circular arc does.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / 1.52866483);
    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    // One corner in local terms: a(along edge), n(toward the next edge).
    struct Step {
        qreal a, n;
    };
    // Offsets from the corner point, measured along the incoming edge (a) and
    // along the outgoing edge (n); the incoming edge ends a = 1.52866 r back.
    static constexpr Step kStart{1.52866483, 0};
    // Three cubics meet through two short straight joins, kCurve[2] to kCurve[3] and kCurve[7] to
    // kCurve[8], in the same local terms as kStart.
    static constexpr Step kCurve[] = {
        {1.08849323, 0},          {0.86840689, 0},          {0.66993427, 0.06549600},
        {0.63149399, 0.07491100}, {0.37282392, 0.16905899}, {0.16905899, 0.37282392},
        {0.07491100, 0.63149399}, {0.06549600, 0.66993427}, {0, 0.86840689},
        {0, 1.08849323},          {0, 1.52866483},
    };
    // Corner point and unit vectors back along the incoming edge and forward along the outgoing one.
    struct Corner {
        QPointF p;
        QPointF back, forward;
    };
    // The corners run top-right, bottom-right, bottom-left, top-left, which is clockwise on
    // screen, each with back and forward unit vectors.
    const Corner corners[] = {
        {{rt, t}, {-1, 0}, {0, 1}},
        {{rt, b}, {0, -1}, {-1, 0}},
        {{l, b}, {1, 0}, {0, -1}},
        {{l, t}, {0, 1}, {1, 0}},
    };
    // For top-right with r = 10, step (1.52866, 0) gives (rt - 15.29, t).
    auto at = [&](const Corner& c, Step s) { return c.p + c.back * (s.a * r) + c.forward * (s.n * r); };
    QPainterPath path;
    // The path starts where the top-left corner's curve ends on the top edge, which is (l +
    // 1.52866r, t). The loop then ends back there.
    path.moveTo(at(corners[3], {0, 1.52866483}));
    for (const Corner& c : corners) {
        // Draws the straight edge up to where this corner's curve starts.
        path.lineTo(at(c, kStart));
        // piece 1: to (0.66993427, 0.06549600); line; piece 2; line; piece 3
        path.cubicTo(at(c, kCurve[0]), at(c, kCurve[1]), at(c, kCurve[2]));
        path.lineTo(at(c, kCurve[3]));
        path.cubicTo(at(c, kCurve[4]), at(c, kCurve[5]), at(c, kCurve[6]));
        path.lineTo(at(c, kCurve[7]));
        path.cubicTo(at(c, kCurve[8]), at(c, kCurve[9]), at(c, kCurve[10]));
    }
    path.closeSubpath();
    return path;
}

QRectF ShieldDrawing::chargeBox(const QRectF& field) {
    // The charge box is a square 45% of the shorter side, centred: a 92×110.4 field gives s =
    // 41.4.
    const qreal s = 0.45 * std::min(field.width(), field.height());
    return QRectF(field.center().x() - s / 2, field.center().y() - s / 2, s, s);
}

void ShieldDrawing::drawDivision(Identity::Division division, const QPainterPath& shield, const QColor& primary,
                                 const QColor& secondary, const QRectF& f, QPainter& painter) {
    // Divisions other than plain save the painter, clip to the shield, and restore. This lets
    // rectangles spanning the field be trimmed to the shape without leaving the clip set for later
    // drawing.
    switch (division) {
    case Identity::Division::plain:
        fill(painter, shield, primary);
        return;
    case Identity::Division::halved: {
        painter.save();
        painter.setClipPath(shield, Qt::IntersectClip);
        // The left half is filled with primary and the right half with secondary.
        fill(painter, rectPath(QRectF(f.x(), f.y(), 0.5 * f.width(), f.height())), primary);
        fill(painter, rectPath(QRectF(f.center().x(), f.y(), 0.5 * f.width(), f.height())), secondary);
        painter.restore();
        return;
    }
    case Identity::Division::striped: {
        // Three equal bands: primary, secondary, primary.
        const qreal b = f.height() / 3;
        painter.save();
        painter.setClipPath(shield, Qt::IntersectClip);
        fill(painter, rectPath(QRectF(f.x(), f.y(), f.width(), b)), primary);
        fill(painter, rectPath(QRectF(f.x(), f.y() + b, f.width(), b)), secondary);
        fill(painter, rectPath(QRectF(f.x(), f.y() + 2 * b, f.width(), f.height() - 2 * b)), primary);
        painter.restore();
        return;
    }
    case Identity::Division::chevron:
        // The chevron fills the whole shield first, then draws the band over it inside the clip.
        fill(painter, shield, primary);
        painter.save();
        painter.setClipPath(shield, Qt::IntersectClip);
        fill(painter, chevronPath(f), secondary);
        painter.restore();
        return;
    }
}

void ShieldDrawing::drawCharge(Identity::Charge charge, const QRectF& field, const QColor& surface, QPainter& painter) {
    const QRectF box = chargeBox(field);
    const qreal bx = box.x(), by = box.y(), s = box.width();
    // pt maps fractions of the box to points: pt(0.5, 0) is the top middle.
    auto pt = [&](qreal fx, qreal fy) { return QPointF(bx + fx * s, by + fy * s); };
    switch (charge) {
    case Identity::Charge::disk:
        // The ring's hole is inset 28% of the box on every side.
        fill(painter, ring(box, 0.28 * s), surface, Qt::OddEvenFill);
        return;
    case Identity::Charge::lantern: {
        const QRectF body(bx + 0.2 * s, by + 0.3 * s, 0.6 * s, 0.6 * s);
        // The lantern is a rounded body over the lower 60% of the box with a triangular top above
        // it.
        fill(painter, continuousRoundedRect(body, 0.25 * body.width()), surface);
        fill(painter, triangle(pt(0.2, 0.3), pt(0.5, 0), pt(0.8, 0.3)), surface);
        return;
    }
    case Identity::Charge::tree:
        fill(painter, triangle(pt(0.5, 0), pt(0, 0.65), pt(1, 0.65)), surface);
        fill(painter, rectPath(QRectF(bx + 0.5 * s - 0.08 * s, by + 0.65 * s, 0.16 * s, 0.35 * s)), surface);
        return;
    case Identity::Charge::mountain: {
        QColor back = surface;
        // The back peak uses 70% of the surface alpha; the front peak is then drawn over it at
        // full surface colour.
        back.setAlphaF(surface.alphaF() * 0.7f);
        fill(painter, triangle(pt(0, 1), pt(0.62, 0), pt(1, 1)), back);
        fill(painter, triangle(pt(0.1, 1), pt(0.42, 0.28), pt(0.74, 1)), surface);
        return;
    }
    case Identity::Charge::star:
        fill(painter, starPath(5, box), surface);
        return;
    case Identity::Charge::tusk: {
        QPainterPath path;
        path.moveTo(pt(0.15, 0.15));
        // Two quadratic curves between the same two points enclose a curved horn.
        path.quadTo(pt(0, 0.5), pt(0.35, 1));
        path.quadTo(pt(0.9, 0.5), pt(0.15, 0.15));
        path.closeSubpath();
        fill(painter, path, surface);
        return;
    }
    case Identity::Charge::key: {
        // k is the bow's diameter, t the shaft's thickness, and u a tooth's width.
        const qreal k = 0.42 * s, t = 0.16 * s, u = 0.8 * t;
        // The bow is centred vertically at the box's left, with a hole inset 28% of k.
        fill(painter, ring(QRectF(bx, by + (s - k) / 2, k, k), 0.28 * k), surface, Qt::OddEvenFill);
        // The shaft starts inside the bow at 0.9k and runs to the box's right edge.
        fill(painter, rectPath(QRectF(bx + 0.9 * k, by + 0.5 * s - t / 2, s - 0.9 * k, t)), surface);
        // Two teeth hang below the shaft: the inner one is 0.9t long and the outer one 1.3t.
        fill(painter, rectPath(QRectF(bx + s - 1.8 * u, by + 0.5 * s + t / 2, u, 0.9 * t)), surface);
        fill(painter, rectPath(QRectF(bx + s - 0.6 * u, by + 0.5 * s + t / 2, u, 1.3 * t)), surface);
        return;
    }
    case Identity::Charge::acorn: {
        QPainterPath nut;
        nut.addEllipse(QRectF(bx + 0.2 * s, by + 0.35 * s, 0.6 * s, 0.55 * s));
        fill(painter, nut, surface);
        // The cap: the upper half-disc about the centre, closed by its chord.
        // (Qt's angles run counter-clockwise with y up, so 0..180 is the top.)
        const QPointF centre(bx + 0.5 * s, by + 0.35 * s + 0.12 * 0.55 * s);
        const qreal radius = 0.36 * s;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath cap;
        cap.moveTo(centre.x() - radius, centre.y());
        cap.arcTo(circle, 180, -180);
        cap.closeSubpath();
        fill(painter, cap, surface);
        return;
    }
    }
}

void ShieldDrawing::drawShield(QPainter& painter, const QSizeF& size, const Identity& identity,
                               const ShieldColours& colours) {
    // Save and restore keep antialiasing, pen and brush from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF field = fieldRect(size);
    const QPainterPath shield = shieldPath(identity.shape, field);
    drawDivision(identity.division, shield, colours.color(identity.primary), colours.color(identity.secondary), field,
                 painter);
    // The charge is drawn after the division and before the outline, so the stroke lies over every
    // fill.
    drawCharge(identity.charge, field, colours.cardSurface, painter);
    QPen outline(colours.ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shield);
    painter.restore();
}

QImage ShieldDrawing::renderWithShadow(const QSize& size, qreal devicePixelRatio, const Identity& identity,
                                       const ShieldColours& colours) {
    // A non-positive ratio counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The pixel size is rounded and at least 1: 40×48 at 1.5 gives 60×72.
    const QSize pixels(std::max(1, int(std::lround(size.width() * ratio))),
                       std::max(1, int(std::lround(size.height() * ratio))));
    QImage shield(pixels, QImage::Format_ARGB32_Premultiplied);
    shield.setDevicePixelRatio(ratio);
    // The image starts with undefined pixels, so it is cleared to transparent before drawing.
    shield.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before the image is copied.
        QPainter painter(&shield);
        drawShield(painter, QSizeF(size), identity, colours);
    }
    QImage shadow = shield;
    {
        QPainter painter(&shadow);
        // SourceIn keeps the shield's alpha and replaces its colour with ink at 16% of the ink's
        // alpha, giving a silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor ink = colours.ink;
        ink.setAlphaF(ink.alphaF() * 0.16f);
        // The rectangle is in logical units and the image has the device ratio, so it covers every
        // pixel.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), ink);
    }
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The shadow goes down first, offset 2 logical units right and down. The result has the
    // shield's size, so the offset shadow is cut at the right and bottom edges.
    painter.drawImage(QPointF(2, 2), shadow);
    painter.drawImage(QPointF(0, 0), shield);
    return result;
}

}  // namespace varneth
