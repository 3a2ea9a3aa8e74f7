#include "ui/kobbin_card.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/shared_geometry.h"

namespace varneth {

using namespace SharedGeometry;

namespace {

void paintCard(QPainter& painter, const QRectF& card, const Look& look) {
    const QPainterPath shape = continuousRoundedRect(card, kCardRadii);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(look.color(PaletteColor::ink, kCardStrokeOpacity), kCardStrokeWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    PaintBands::draw(painter, card, PaintBands::kShapeRows, [&] {
        painter.fillPath(shape.translated(kCardShadowOffset, kCardShadowOffset),
                         look.color(PaletteColor::ink, kCardShadowOpacity));
        painter.fillPath(shape, look.color(PaletteColor::cardSurface, kCardSurfaceOpacity));
        painter.strokePath(shape, pen);
    });
}

// Corners, shadow and stroke all lie within this distance of the edges; in
// between, every row and column of a card is the same.
constexpr int kSlice = 48;
constexpr int kMiddle = 8;
constexpr int kSmall = 2 * kSlice + kMiddle;

QRectF cardRectFor(QSizeF size) {
    // The stroke is centred on the outline; keep its outer half inside.
    const double half = kCardStrokeWidth / 2;
    return QRectF(half, half, size.width() - kCardShadowOffset - 2 * half,
                  size.height() - kCardShadowOffset - 2 * half);
}

// One small card per look and pixel ratio, drawn once; big cards are put
// together from its nine parts instead of filling large antialiased shapes
// on every paint.
const QPixmap& smallCard(const Look& look, qreal ratio) {
    static QPixmap cached;
    static std::array<QRgb, 3> cachedColours{};
    static qreal cachedRatio = 0;
    const std::array<QRgb, 3> colours{look.color(PaletteColor::ink, kCardShadowOpacity).rgba(),
                                      look.color(PaletteColor::cardSurface, kCardSurfaceOpacity).rgba(),
                                      look.color(PaletteColor::ink, kCardStrokeOpacity).rgba()};
    if (cached.isNull() || colours != cachedColours || ratio != cachedRatio) {
        QPixmap picture(QSize(kSmall, kSmall) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintCard(painter, cardRectFor(QSizeF(kSmall, kSmall)), look);
        painter.end();
        cached = picture;
        cachedColours = colours;
        cachedRatio = ratio;
    }
    return cached;
}

}  // namespace

KobbinCard::KobbinCard(double padding, QWidget* parent) : QWidget(parent), padding_(padding) {
    const int inset = static_cast<int>(std::lround(padding));
    const int shadow = static_cast<int>(kCardShadowOffset);
    setContentsMargins(inset, inset, inset + shadow, inset + shadow);
}

QVBoxLayout* KobbinCard::contentLayout() {
    if (!layout_) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(10);
        layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    return layout_;
}

QRectF KobbinCard::cardRect() const { return cardRectFor(size()); }

bool KobbinCard::event(QEvent* event) {
    // Content that wraps is held to the top by the card's height for its
    // width: a top alignment would size it by its one-line hint and leave the
    // wrapped lines' height empty below it.
    if (event->type() == QEvent::LayoutRequest && layout_) {
        const Qt::Alignment alignment =
            layout_->hasHeightForWidth() ? Qt::AlignLeft : (Qt::AlignTop | Qt::AlignLeft);
        if (layout_->alignment() != alignment) {
            // A new alignment alone does not lay the content out again: the
            // card may keep its size, and its lines the heights of the old one.
            layout_->setAlignment(alignment);
            layout_->invalidate();
        }
    }
    return QWidget::event(event);
}

void KobbinCard::setFocusRingShown(bool shown) {
    if (focusRing_ == shown) return;
    focusRing_ = shown;
    update();
}

void KobbinCard::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    if (width() < kSmall || height() < kSmall) {
        paintCard(painter, cardRect(), look);
    } else {
        paintSlices(painter, look);
    }
    // Inside the card's stroke, on its surface, where the ring keeps its contrast.
    if (focusRing_) FocusRing::paint(painter, cardRect().adjusted(3, 3, -3, -3), 8, FocusRing::color(look));
}

void KobbinCard::paintSlices(QPainter& painter, const Look& look) {
    const qreal ratio = devicePixelRatioF();
    const QPixmap& small = smallCard(look, ratio);
    const std::array<int, 4> xs{0, kSlice, width() - kSlice, width()};
    const std::array<int, 4> ys{0, kSlice, height() - kSlice, height()};
    const std::array<int, 4> from{0, kSlice, kSlice + kMiddle, kSmall};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            const QRectF source(from[column] * ratio, from[row] * ratio, (from[column + 1] - from[column]) * ratio,
                                (from[row + 1] - from[row]) * ratio);
            painter.drawPixmap(target, small, source);
        }
    }
}

}  // namespace varneth
