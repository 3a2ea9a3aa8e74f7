#pragma once

#include <QString>

#include "ui/app_palette.h"

class QFont;
class QLabel;
class QWidget;

namespace varneth {

// Inked in `color` of the look, now and after each change of it.
void followInk(QWidget* widget, PaletteColor color, double opacity = 1.0);

// A plain-text label in `font`, inked in `color` of the look at `opacity`.
QLabel* inkLabel(const QString& text, const QFont& font, PaletteColor color, double opacity, QWidget* parent);

}  // namespace varneth
