/*
 * Gives a widget text in a palette colour of the current look, and applies it again each time the
 * look changes. inkLabel makes a plain-text label inked this way.
 */
#include "screens/territories/ink_label.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

#include "ui/look.h"

namespace varneth {

namespace {

// QLabel draws its text in the palette's WindowText, so setting that role recolours the text.
void setInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

void followInk(QWidget* widget, PaletteColor color, double opacity) {
    // The colour and opacity are captured by value, and the ink is taken from look.text each time
    // followLook calls back.
    followLook(widget, [widget, color, opacity](const Look& look) { setInk(widget, look.text(color, opacity)); });
}

QLabel* inkLabel(const QString& text, const QFont& font, PaletteColor color, double opacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    followInk(label, color, opacity);
    return label;
}

}  // namespace varneth
