#pragma once

#include <QColor>
#include <QString>

#include <functional>

#include "ui/app_palette.h"

class QObject;
class QPalette;

namespace varneth {

// The theme and appearance the windows are drawn in right now.
struct Look {
    AppPaletteTheme theme = AppPaletteTheme::woodland;
    Appearance appearance = Appearance::light;

    QColor color(PaletteColor which, double opacity = 1.0) const {
        return AppPalette::color(which, theme).resolve(appearance, opacity);
    }
    // Text drawn on the accent (fernDark): whichever of paper and ink reads better.
    QColor onAccent() const;
    // `text` as text drawn on `background` (opaque): as it is when it reads
    // at `minimum` or better, else the same hue made darker (light
    // appearance, or a background lighter than the text) or lighter until it
    // does. Text only: fills, stripes,
    // rings, bars and symbols keep the palette's colour.
    QColor readable(const QColor& text, const QColor& background, double minimum = 4.5) const;
    // `color` laid over the opaque paper.
    QColor onPaper(const QColor& color) const;
    // `color` as text on the surfaces text sits on (paper, the cards and the
    // sidebar's shade), made readable on each as readable() does.
    QColor text(const QColor& color, double minimum = 4.5) const;
    QColor text(PaletteColor which, double opacity = 1.0) const { return text(color(which, opacity)); }
    bool operator==(const Look&) const = default;
};

// A colour of the palette at an opacity, resolved in whatever look is current.
struct LookColour {
    PaletteColor color;
    double opacity = 1.0;
    QColor in(const Look& look) const { return look.color(color, opacity); }
};

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines reckon it.
double contrastRatio(const QColor& a, const QColor& b);
// `top` (which may be see-through) laid over the opaque `under`.
QColor composite(const QColor& top, const QColor& under);
// The least contrast text needs: 4.5:1, or 3:1 from 24 px, or 18.66 px bold.
double minimumTextContrast(double pixelSize, bool bold);

// The look every painted widget resolves its colours against. Like the
// application palette it is process-wide; only the theme controller (and
// tests and the screen renderer) change it, then tell the windows.
Look currentLook();
void setCurrentLook(Look look);

// Calls `apply` with the current look now, and again each time the look
// changes while `owner` lives: a widget that took colours from the look as it
// was made takes the new ones in place, keeping everything else it holds.
// GUI thread.
void followLook(QObject* owner, std::function<void(const Look&)> apply);
// Calls `changed` after each change of look while `owner` lives (not now):
// for a widget whose refresh already takes its colours from the look.
void onLookChange(QObject* owner, std::function<void()> changed);

// The Fusion palette and the application style sheet made from a look.
QPalette paletteFor(const Look& look);
QString styleSheetFor(const Look& look);

}  // namespace varneth
