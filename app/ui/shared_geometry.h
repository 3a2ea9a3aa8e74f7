#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

// Pure geometry of the shared look: the painting widgets draw what these
// functions compute, so the numbers can be checked without pixels.
namespace varneth::SharedGeometry {

struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
};

// The card's uneven corners.
inline constexpr CornerRadii kCardRadii{20, 15, 22, 13};
inline constexpr double kCardSurfaceOpacity = 0.88;
inline constexpr double kCardStrokeOpacity = 0.16;
inline constexpr double kCardStrokeWidth = 1.2;
inline constexpr double kCardShadowOpacity = 0.07;
inline constexpr double kCardShadowOffset = 3;

// A rounded rectangle with smooth ("continuous") corners: each corner's curve
// starts about 1.53 radii from the corner and bends in gradually instead of
// meeting the straight edge as a quarter circle. Radii too large for the
// rectangle are scaled down together so neighbouring corners never overlap.
QPainterPath continuousRoundedRect(const QRectF& rect, CornerRadii radii);

// The grain of the paper backdrop: the top-left corners of its dots' bounding
// squares for a backdrop of the given size. Columns from x = 7, rows from
// y = 11, both every 31, both bounds inclusive; a dot moves 2 to the right
// where x + y is a multiple of 5.
std::vector<QPointF> grainDots(double width, double height);
inline constexpr double kGrainDotDiameter = 1.1;
inline constexpr double kGrainOpacity = 0.055;

// The press look at a given progress (0 released, 1 fully pressed): scale to
// 0.97 around the centre, move 1.5 right and down, opacity 0.88.
struct PressLook {
    double scale = 1;
    double offset = 0;
    double opacity = 1;
};
PressLook pressLook(double progress);
// The transform that draws content of `rect` with the press look.
QTransform pressTransform(const QRectF& rect, double progress);

// A critically damped spring of the given response (seconds) released at 0
// towards 1: its position after `seconds`.
double springPosition(double seconds, double response);
// How long the press spring takes to come within 0.1% of its target.
inline constexpr double kPressSpringResponse = 0.16;
double springSettleSeconds(double response);

// The factor a text is drawn at to fit the width it has, never below `minimum`.
double shrinkToFitScale(double textWidth, double availableWidth, double minimum = 0.7);

}  // namespace varneth::SharedGeometry
