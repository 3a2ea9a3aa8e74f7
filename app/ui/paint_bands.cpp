#include "ui/paint_bands.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <cmath>

namespace varneth::PaintBands {

void draw(QPainter& painter, const QRectF& area, int deviceRows, const std::function<void()>& draw) {
    // In device pixels, where the engine counts its rows; bands only where the
    // painter merely moves and scales, in whole rows.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF device = toDevice.mapRect(area);
    if (toDevice.type() > QTransform::TxScale || device.height() < deviceRows || deviceRows < 1) {
        draw();
        return;
    }
    const QTransform toLogical = toDevice.inverted();
    // The bands reach out sideways, and the first and last past the area, so
    // nothing drawn is clipped away; only the rows are divided.
    constexpr qreal kFar = 1e6;
    for (qreal top = std::floor(device.top()); top < device.bottom(); top += deviceRows) {
        const qreal from = top == std::floor(device.top()) ? -kFar : top;
        const qreal to = top + deviceRows >= device.bottom() ? kFar : top + deviceRows;
        painter.save();
        painter.setClipRect(toLogical.mapRect(QRectF(-kFar, from, 2 * kFar, to - from)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void fillRect(QPainter& painter, const QRectF& area, const QColor& colour) {
    draw(painter, area, kPlainRows, [&] { painter.fillRect(area, colour); });
}

}  // namespace varneth::PaintBands
