#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace varneth::WindowPlacement {

// Room kept around a window for the frame the window manager adds, a title
// bar above and borders beside and below it, which is not known before the
// window is first shown.
inline constexpr QMargins kFrameAllowance{8, 32, 8, 8};

// The part of a screen's free area `available` a window's own content may
// take so that its frame stays inside the area too.
QRect contentArea(const QRect& available);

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
