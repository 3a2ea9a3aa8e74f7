#include "ui/paper_backdrop.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/shared_geometry.h"

namespace varneth {

namespace {

// The grain repeats every five dots across and down: a dot's nudge follows
// its column plus row modulo five, and the dots are 31 apart.
constexpr int kGrainPeriod = 31 * 5;

// One period of the paper with its grain, drawn once per colours and pixel
// ratio: a window's first paint would otherwise draw about a thousand small
// antialiased ellipses, the most expensive part of showing it. The tile is
// opaque, so laying it is a plain copy and the paper needs no fill of its own.
QPixmap grainTile(const QColor& paper, const QColor& ink, qreal ratio) {
    const QString key = QStringLiteral("varneth-grain/%1/%2/%3")
                            .arg(paper.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(ink.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(ratio);
    QPixmap tile;
    if (QPixmapCache::find(key, &tile)) return tile;
    QImage image(QSize(kGrainPeriod, kGrainPeriod) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(paper);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const double d = SharedGeometry::kGrainDotDiameter;
        for (const QPointF& dot : SharedGeometry::grainDots(kGrainPeriod - 1, kGrainPeriod - 1))
            painter.drawEllipse(QRectF(dot, QSizeF(d, d)));
    }
    tile = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, tile);
    return tile;
}

double wrapped(double offset) {
    const double within = std::fmod(offset, double(kGrainPeriod));
    return within < 0 ? within + kGrainPeriod : within;
}

}  // namespace

PaperBackdrop::PaperBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void PaperBackdrop::paint(QPainter& painter, const QRectF& rect, const Look& look, const QRectF& exposed) {
    const QRectF area = exposed.isValid() ? exposed.intersected(rect) : rect;
    if (area.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap tile =
        grainTile(look.color(PaletteColor::paper), look.color(PaletteColor::ink, SharedGeometry::kGrainOpacity), ratio);
    // The grain stays anchored at the rectangle's corner whatever part is drawn.
    PaintBands::draw(painter, area, PaintBands::kPlainRows, [&] {
        painter.drawTiledPixmap(area, tile,
                                QPointF(wrapped(area.left() - rect.left()), wrapped(area.top() - rect.top())));
    });
}

void PaperBackdrop::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paint(painter, rect(), currentLook(), event->rect());
}

namespace {
int picturesTaken = 0;
}  // namespace

PaperContent::PictureScope::PictureScope() { ++picturesTaken; }
PaperContent::PictureScope::~PictureScope() { --picturesTaken; }

PaperContent::PaperContent(QWidget* parent) : QWidget(parent) { findBackdrop(); }

bool PaperContent::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) findBackdrop();
    return QWidget::event(event);
}

void PaperContent::findBackdrop() {
    QWidget* under = parentWidget();
    while (under && !qobject_cast<PaperBackdrop*>(under)) under = under->parentWidget();
    backdrop_ = under;
    setAttribute(Qt::WA_TranslucentBackground, !backdrop_);
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop_ != nullptr);
}

void PaperContent::paintEvent(QPaintEvent* event) {
    if (!backdrop_ || picturesTaken > 0) return;
    QPainter painter(this);
    // The backdrop's own rectangle, so the grain lies where it lies on the backdrop.
    PaperBackdrop::paint(painter, QRectF(mapFrom(backdrop_, QPoint(0, 0)), backdrop_->size()), currentLook(),
                         event->rect());
}

}  // namespace varneth
