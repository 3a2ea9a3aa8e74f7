#pragma once

#include <QColor>
#include <QString>

#include "ui/app_palette.h"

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
    bool operator==(const Look&) const = default;
};

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines reckon it.
double contrastRatio(const QColor& a, const QColor& b);

// The look every painted widget resolves its colours against. Like the
// application palette it is process-wide; only the theme controller (and
// tests and the screen renderer) change it, then tell the windows.
Look currentLook();
void setCurrentLook(Look look);

// The Fusion palette and the application style sheet made from a look.
QPalette paletteFor(const Look& look);
QString styleSheetFor(const Look& look);

}  // namespace varneth
