/*
 * Builds the pieces patrol card rows are made of: a divider frame coloured from the look, and a
 * vertical stack without margins.
 */
#include "ui/card_rows.h"

#include <QFrame>
#include <QVBoxLayout>

#include "ui/look.h"

namespace varneth {

QFrame* rowDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    // The frame paints its Window colour, which the look callback sets, so this one-pixel frame
    // shows as a line.
    line->setAutoFillBackground(true);
    followLook(line, [line](const Look& look) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, look.color(PaletteColor::ink, 0.12));
        line->setPalette(palette);
    });
    return line;
}

QVBoxLayout* rowStack(QWidget* box, int spacing) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace varneth
