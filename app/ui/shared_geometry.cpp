/*
 * Holds pure geometry for the shared look, with no shared state between functions.
 * continuousRoundedRect builds smooth corners by scaling one fixed set of three cubics per corner
 * and first shrinking all radii together to fit. pressLook and pressTransform turn a press
 * progress into scale, offset and opacity. springPosition and springSettleSeconds describe a
 * critically damped spring. grainDots and shrinkToFitScale compute the backdrop dot grid and a
 * text fitting factor.
 */
#include "ui/shared_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varneth::SharedGeometry {

namespace {

// How far along each edge a smooth corner of radius 1 reaches, and the three
// cubic segments of the corner in (back along the incoming edge, forward along
// the outgoing edge) coordinates of a unit radius.
constexpr double kExtent = 1.52866483;
// One cubic piece is two control points and its end; it starts where the previous piece ended.
struct Cubic {
    QPointF c1, c2, end;
};
// The pieces run from (kExtent, 0) to (0, kExtent), are scaled by the radius, and are placed by
// addCorner.
constexpr Cubic kCornerSegments[3] = {
    {{1.08849323, 0}, {0.86840689, 0}, {0.66993427, 0.06549600}},
    {{0.43198624, 0.17192106}, {0.17192106, 0.43198624}, {0.06549600, 0.66993427}},
    {{0, 0.86840689}, {0, 1.08849323}, {0, kExtent}},
};

// Adds one corner at `corner`, arriving along `in` and leaving along `out`
// (unit vectors), starting from the point kExtent radii before the corner.
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, double radius) {
    // Local x runs back against `in` and local y forward along `out`. For corner (100, 0), in (1,
    // 0), out (0, 1) and radius 10, local (kExtent, 0) lands at (84.71, 0).
    auto at = [&](QPointF local) { return corner - in * (local.x() * radius) + out * (local.y() * radius); };
    // A zero radius after clamping or scaling gives a sharp corner.
    if (radius <= 0) {
        path.lineTo(corner);
        return;
    }
    // The straight edge runs up to the point where this corner's curve begins.
    path.lineTo(at({kExtent, 0}));
    for (const Cubic& segment : kCornerSegments) path.cubicTo(at(segment.c1), at(segment.c2), at(segment.end));
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, CornerRadii radii) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double w = rect.width();
    const double h = rect.height();
    // Negative radii count as 0.
    auto clampRadius = [](double r) { return std::max(0.0, r); };
    double tl = clampRadius(radii.topLeft), tr = clampRadius(radii.topRight);
    double br = clampRadius(radii.bottomRight), bl = clampRadius(radii.bottomLeft);

    double factor = 1;
    // Each edge must hold its two corners' extents. factor keeps the smallest ratio and scales all
    // four radii, so they stay in proportion. For example, w = 100 with tl = tr = 40 needs 122.3,
    // so factor is 0.818 and each radius becomes about 32.7.
    auto fit = [&](double edge, double a, double b) {
        const double needed = kExtent * (a + b);
        if (needed > edge) factor = std::min(factor, edge / needed);
    };
    fit(w, tl, tr);
    fit(h, tr, br);
    fit(w, br, bl);
    fit(h, bl, tl);
    tl *= factor, tr *= factor, br *= factor, bl *= factor;

    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
    // The path starts where the top-left curve meets the top edge, goes clockwise on screen, and
    // closes with the top-left corner last.
    path.moveTo(rect.left() + kExtent * tl, rect.top());
    addCorner(path, rect.topRight(), right, down, tr);
    addCorner(path, rect.bottomRight(), down, left, br);
    addCorner(path, rect.bottomLeft(), left, up, bl);
    addCorner(path, rect.topLeft(), up, right, tl);
    path.closeSubpath();
    return path;
}

std::vector<QPointF> grainDots(double width, double height) {
    std::vector<QPointF> dots;
    // The loops use ints checked against a double bound. For width 70, the columns are 7, 38 and
    // 69; at x = 38, y = 42 the sum 80 is a multiple of 5, giving (40, 42).
    for (int x = 7; x <= width; x += 31) {
        for (int y = 11; y <= height; y += 31) {
            const int nudge = (x + y) % 5 == 0 ? 2 : 0;
            dots.emplace_back(x + nudge, y);
        }
    }
    return dots;
}

PressLook pressLook(double progress) {
    // Each value is linear in progress and is not clamped. Progress 0.5 gives scale 0.985, offset
    // 0.75 and opacity 0.94.
    return {1.0 + (0.97 - 1.0) * progress, 1.5 * progress, 1.0 + (0.88 - 1.0) * progress};
}

QTransform pressTransform(const QRectF& rect, double progress) {
    const PressLook look = pressLook(progress);
    const QPointF centre = rect.center();
    QTransform transform;
    // A point is first moved so the centre is at the origin, then scaled, then moved back plus the
    // offset. The centre itself lands at centre + (offset, offset).
    transform.translate(centre.x() + look.offset, centre.y() + look.offset);
    transform.scale(look.scale, look.scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

double springPosition(double seconds, double response) {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    // This is x(t) = 1 - (1 + ωt)e^(-ωt) with ω = 2π / response. For response 0.16 at t = 0.16, ωt
    // = 2π, so x is about 0.986.
    return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
}

double springSettleSeconds(double response) {
    // (1 + u) e^-u falls monotonically; find where it reaches 0.001.
    double low = 0, high = 50;
    // Sixty bisections of u = ωt over [0, 50] narrow the root far below any visible time. u is
    // about 9.23, so response 0.16 settles in about 0.235 s.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        ((1 + mid) * std::exp(-mid) > 0.001 ? low : high) = mid;
    }
    return high * response / (2 * std::numbers::pi);
}

double shrinkToFitScale(double textWidth, double availableWidth, double minimum) {
    // A non-positive text width returns 1 before any division. Text 200 in 150 gives 0.75; in 100
    // it gives 0.5, raised to the minimum of 0.7.
    if (textWidth <= availableWidth || textWidth <= 0) return 1;
    return std::max(minimum, availableWidth / textWidth);
}

}  // namespace varneth::SharedGeometry
