#pragma once

#include "realms/realm_identity.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;

namespace varneth {

// The palette colours a shield is painted with, resolved for the current
// theme and appearance by the caller.
struct ShieldColours {
    std::array<QColor, tessik::RealmIdentity::Tincture::count> tinctures;  // in tincture case order
    QColor ink;          // outline and shadow
    QColor cardSurface;  // every charge

    const QColor& color(tessik::RealmIdentity::Tincture tincture) const { return tinctures[size_t(tincture)]; }
};

// Shields drawn from a realm identity alone: paths are pure geometry, the
// draw functions paint them in the order the shield is built.
struct ShieldDrawing {
    using Identity = tessik::RealmIdentity;

    // The field: the canvas inset by 4 % of each side.
    static QRectF fieldRect(const QSizeF& canvas);
    static QPainterPath shieldPath(Identity::FieldShape shape, const QRectF& field);
    static QPainterPath kitePath(const QRectF& rect);
    static QPainterPath bannerPath(const QRectF& rect);
    static QPainterPath chevronPath(const QRectF& rect);
    static QPainterPath starPath(int points, const QRectF& rect);
    // A rounded rectangle whose corners ease into the straight edges.
    static QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);
    // The charge's square: 0.45 of the field's shorter side, centred.
    static QRectF chargeBox(const QRectF& field);

    static void drawDivision(Identity::Division division, const QPainterPath& shieldPath, const QColor& primary,
                             const QColor& secondary, const QRectF& field, QPainter& painter);
    static void drawCharge(Identity::Charge charge, const QRectF& field, const QColor& surface, QPainter& painter);
    // Field, division, charge, then the outline over them; `species` is not drawn.
    static void drawShield(QPainter& painter, const QSizeF& size, const Identity& identity,
                           const ShieldColours& colours);

    // The shield on a transparent image of `size` logical pixels with its hard
    // shadow (ink at 0.16, offset 2 right and 2 down, no blur).
    static QImage renderWithShadow(const QSize& size, qreal devicePixelRatio, const Identity& identity,
                                   const ShieldColours& colours);
};

}  // namespace varneth
