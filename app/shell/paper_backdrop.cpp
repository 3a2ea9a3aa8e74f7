#include "shell/paper_backdrop.h"

#include <QPaintEvent>
#include <QPainter>

#include "shell/look.h"
#include "shell/shared_geometry.h"

namespace varneth {

// Opaque paint tells Qt that paint() covers every pixel, so Qt skips erasing the background first.
PaperBackdrop::PaperBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void PaperBackdrop::paint(QPainter& painter, const QRectF& rect, const Look& look, const QRectF& exposed) {
    // save and restore leave the caller's painter as it was.
    painter.save();
    painter.fillRect(rect, look.color(PaletteColor::paper));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(PaletteColor::ink, SharedGeometry::kGrainOpacity));
    const double d = SharedGeometry::kGrainDotDiameter;
    // A window's small repaints would otherwise draw every dot of it.
    const QRectF within = exposed.isValid() ? exposed.adjusted(-1, -1, 1, 1) : rect;
    for (const QPointF& dot : SharedGeometry::grainDots(rect.width(), rect.height())) {
        // Dot positions are relative to the rect, so they move with it.
        const QRectF bounds(rect.topLeft() + dot, QSizeF(d, d));
        if (within.intersects(bounds)) painter.drawEllipse(bounds);
    }
    painter.restore();
}

void PaperBackdrop::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paint(painter, rect(), currentLook(), event->rect());
}

}  // namespace varneth
