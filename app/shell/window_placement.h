#pragma once

#include <QRect>
#include <QSize>

namespace varneth::WindowPlacement {

// A window `wanted` big with at least `minimum` on a screen whose free area
// (less panels and docks) is `available`: no larger than that area, never
// smaller than the minimum unless the area itself is, centred in it.
QRect fitted(QSize wanted, QSize minimum, const QRect& available);

// The minimum that can be honoured on that area.
QSize minimumWithin(QSize minimum, const QRect& available);

// A secondary window of `size` centred over the frame of the window it
// belongs to, moved as little as needed to lie inside `available`.
QRect centredOver(QSize size, const QRect& over, const QRect& available);

}  // namespace varneth::WindowPlacement
