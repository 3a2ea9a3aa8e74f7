#include "shell/paper_backdrop.h"

#include <QPainter>

#include "shell/look.h"
#include "shell/shared_geometry.h"

namespace varneth {

PaperBackdrop::PaperBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void PaperBackdrop::paint(QPainter& painter, const QRectF& rect, const Look& look) {
    painter.save();
    painter.fillRect(rect, look.color(PaletteColor::paper));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(PaletteColor::ink, SharedGeometry::kGrainOpacity));
    const double d = SharedGeometry::kGrainDotDiameter;
    for (const QPointF& dot : SharedGeometry::grainDots(rect.width(), rect.height()))
        painter.drawEllipse(QRectF(rect.topLeft() + dot, QSizeF(d, d)));
    painter.restore();
}

void PaperBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), currentLook());
}

}  // namespace varneth
