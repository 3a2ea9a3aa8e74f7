#include "shell/window_placement.h"

#include <algorithm>

namespace varneth::WindowPlacement {

namespace {

// Moves `rect` the least into `area`; a rect larger than the area keeps its
// top-left corner on the area's, so the title bar stays reachable.
QRect keptInside(QRect rect, const QRect& area) {
    if (area.isEmpty()) return rect;
    if (rect.right() > area.right()) rect.moveRight(area.right());
    if (rect.bottom() > area.bottom()) rect.moveBottom(area.bottom());
    if (rect.left() < area.left()) rect.moveLeft(area.left());
    if (rect.top() < area.top()) rect.moveTop(area.top());
    return rect;
}

}  // namespace

QRect contentArea(const QRect& available) {
    if (available.isEmpty()) return available;
    return available.marginsRemoved(kFrameAllowance);
}

QSize minimumWithin(QSize minimum, const QRect& available) {
    if (available.isEmpty()) return minimum;
    return minimum.boundedTo(available.size());
}

QRect fitted(QSize wanted, QSize minimum, const QRect& available) {
    if (available.isEmpty()) return QRect(QPoint(0, 0), wanted.expandedTo(minimum));
    const QSize size = wanted.expandedTo(minimum).boundedTo(available.size());
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(available.center());
    return keptInside(rect, available);
}

QRect centredOver(QSize size, const QRect& over, const QRect& available) {
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(over.center());
    return keptInside(rect, available);
}

}  // namespace varneth::WindowPlacement
