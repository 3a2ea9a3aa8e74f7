#pragma once

#include <functional>

class QColor;
class QPainter;
class QRectF;

namespace varneth::PaintBands {

// Runs `draw` once per horizontal band of `area`, the painter clipped to the
// band, so no single fill covers more than `deviceRows` rows of pixels. Qt's
// raster engine hands every blend of 96 spans or more to the global thread
// pool and waits for it; on the GUI thread that hand-off cost two to three
// times the fill itself. A band of at most 95 spans stays on the thread, and
// the pixels are the same: each belongs to exactly one band. Shapes drawn
// antialiased give up to a few spans a row and take thinner bands.
void draw(QPainter& painter, const QRectF& area, int deviceRows, const std::function<void()>& draw);

// A rectangle filled with a translucent colour, in bands.
void fillRect(QPainter& painter, const QRectF& area, const QColor& colour);

// Rows for fills of one span a row (rectangles, gradients, pictures), and
// for antialiased shapes and their outlines.
constexpr int kPlainRows = 64;
constexpr int kShapeRows = 12;

}  // namespace varneth::PaintBands
