#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>

class QPainter;
class QWidget;

namespace varneth {

struct Look;

// The keyboard focus ring every control draws: two pixels wide, in a colour
// that stands out at least 3:1 from whatever the control sits on.
namespace FocusRing {

inline constexpr double kWidth = 2;
// The least contrast the ring keeps against its surroundings, and that a
// control's outline keeps against the surface it sits on.
inline constexpr double kMinimumContrast = 3.0;
// The ring aims higher, so it still shows on a tinted row or a card drawn
// over the page at part opacity.
inline constexpr double kRingContrast = 4.5;

// For a control drawn on the page (paper, card or sidebar shade).
QColor color(const Look& look);
// For a control filled with the accent (a primary button): a ring on the
// accent itself, which the accent-coloured ring would not show.
QColor onAccentColor(const Look& look);
// For a ring around a choice filled with the accent (a chosen segment), kept
// apart from its fill by a band of the surface: the ink, where the ring of
// color() would be of the fill's own colour and read as part of the choice.
QColor aroundAccentColor(const Look& look);
// The colour an outline takes to keep the least contrast against every page
// surface: `preferred` when it already does, else moved toward the ink.
QColor outline(const Look& look, const QColor& preferred, double minimum = kMinimumContrast);

// The outline of a control drawn on the page (a check box, a field, a
// bordered button), at least 3:1 against every page surface.
QColor controlOutline(const Look& look);

// Whether `control` shows its ring: it has focus and its window's focus has
// moved by keyboard, as Qt's own controls draw theirs; focus from a click
// alone shows none.
bool shows(const QWidget& control);

// Strokes the ring just inside `rect`.
void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);

// For a control whose face is made of other widgets that cover it: draws
// its ring above them, inset by `inset` from its edge, while it has the focus.
void attachOverlay(QWidget* control, double radius, const QMarginsF& inset = {});

}  // namespace FocusRing

}  // namespace varneth
