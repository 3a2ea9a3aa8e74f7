/*
 * Draws a rounded card: an offset shadow, then the surface, then an outline stroke. It also sets
 * the widget margins so that child content stays inside the padding and clear of the shadow.
 * Subclasses add their children through contentLayout() and call paintEvent before painting their
 * own layers over the card.
 */
#include "shell/kobbin_card.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "shell/look.h"
#include "shell/shared_geometry.h"

namespace varneth {

using namespace SharedGeometry;

KobbinCard::KobbinCard(double padding, QWidget* parent) : QWidget(parent), padding_(padding) {
    // The padding is rounded to whole pixels for the margins. The right and bottom margins also
    // include the shadow offset, so content never sits over the shadow.
    const int inset = static_cast<int>(std::lround(padding));
    const int shadow = static_cast<int>(kCardShadowOffset);
    setContentsMargins(inset, inset, inset + shadow, inset + shadow);
}

QVBoxLayout* KobbinCard::contentLayout() {
    // The layout is made on the first call only; later calls return the same layout.
    if (!layout_) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(10);
        layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    return layout_;
}

QRectF KobbinCard::cardRect() const {
    // The stroke is centred on the outline; keep its outer half inside.
    const double half = kCardStrokeWidth / 2;
    // The shadow offset is taken off the right and bottom so the translated shadow fits inside the
    // widget.
    return QRectF(half, half, width() - kCardShadowOffset - 2 * half, height() - kCardShadowOffset - 2 * half);
}

void KobbinCard::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    const QPainterPath shape = continuousRoundedRect(cardRect(), kCardRadii);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is filled first and the surface over it, so only the offset part of the shadow
    // shows. The stroke comes last so it lies on top of the surface.
    painter.fillPath(shape.translated(kCardShadowOffset, kCardShadowOffset),
                     look.color(PaletteColor::ink, kCardShadowOpacity));
    painter.fillPath(shape, look.color(PaletteColor::cardSurface, kCardSurfaceOpacity));
    QPen pen(look.color(PaletteColor::ink, kCardStrokeOpacity), kCardStrokeWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
}

}  // namespace varneth
