/*
 * Shows one overview figure as a card: an eyebrow, then either the figure or a spinner with
 * "Loading…", then a detail line, and the tile's colour as a rounded stripe along the card's top
 * edge. The constructor builds the labels once, and followLook recolours them whenever the look
 * changes. setTile stores the tile, fills the labels and picks the stacked page. paintEvent draws
 * the base card first and then the stripe over it in the stored tile's colour.
 */
#include "screens/territories/territory_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVariantAnimation>

#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/look.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The stripe is 7 high and stops 16 in from each side edge of the card; its ends are rounded with
// half the height as radius, so they are full semicircles.
constexpr double kStripeHeight = 7;
constexpr double kStripeInset = 16;

// A small indeterminate spinner: an open ring that turns while animations run.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        // With animations off, no animation is made, so the ring stays still at angle 0.
        if (Animations::enabled()) {
            auto* turn = new QVariantAnimation(this);
            turn->setStartValue(0.0);
            turn->setEndValue(360.0);
            turn->setDuration(900);
            // A loop count of -1 repeats the 900 ms turn for as long as the widget lives.
            turn->setLoopCount(-1);
            connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                angle_ = v.toDouble();
                update();
            });
            turn->start();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentLook().color(PaletteColor::ink, 0.5), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Qt measures arc angles in sixteenths of a degree, counterclockwise. Negating the angle
        // turns the ring clockwise, and the 270° span leaves a quarter gap open.
        painter.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
    }

private:
    double angle_ = 0;
};

// Sets only WindowText, the colour a QLabel draws its text in, and keeps the widget's other
// palette roles.
void setInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

TerritoryTile::TerritoryTile(QWidget* parent) : KobbinCard(15, parent) {
    auto* layout = contentLayout();
    layout->setSpacing(6);
    // Room for the stripe above the eyebrow.
    layout->setContentsMargins(0, 4, 0, 0);

    eyebrow_ = new QLabel(this);
    eyebrow_->setTextFormat(Qt::PlainText);
    QFont eyebrowFont = TextStyle::weighted(TextStyle::caption2(), QFont::Black);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    eyebrow_->setFont(eyebrowFont);

    figure_ = new QStackedWidget(this);
    value_ = new ShrinkLabel(QString(), figure_);
    QFont valueFont = AppFonts::font(27, QFont::Black, AppFonts::Design::rounded);
    value_->setFont(valueFont);
    auto* loading = new QWidget(figure_);
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(6);
    auto* loadingText = new QLabel(QStringLiteral("Loading\u2026"), loading);
    loadingText->setTextFormat(Qt::PlainText);
    loadingText->setFont(AppFonts::font(20, QFont::Black, AppFonts::Design::rounded));
    loadingRow->addWidget(new Spinner(loading), 0, Qt::AlignVCenter);
    loadingRow->addWidget(loadingText, 0, Qt::AlignVCenter);
    loadingRow->addStretch(1);
    // Page 0 is the figure and page 1 is the loading row; setTile picks between them by these
    // indexes.
    figure_->addWidget(value_);
    figure_->addWidget(loading);
    // The height comes from the figure's 27-point font, which is larger than the loading row's
    // 20-point font, so swapping pages never changes the tile's height.
    figure_->setFixedHeight(QFontMetrics(valueFont).height() + 2);

    detail_ = new WrappedLabel(QString(), this);
    detail_->setFont(TextStyle::caption());
    // Every colour on the tile is ink: full strength for the eyebrow, figure and loading text, and
    // 64% for the detail.
    followLook(this, [this, loadingText](const Look& look) {
        setInk(eyebrow_, look.color(PaletteColor::ink));
        value_->setColor(look.color(PaletteColor::ink));
        setInk(loadingText, look.color(PaletteColor::ink));
        detail_->setColor(look.color(PaletteColor::ink, 0.64));
    });

    layout->addWidget(eyebrow_);
    layout->addWidget(figure_);
    layout->addWidget(detail_);
    // A tile beside one whose detail wraps to more lines is stretched to its
    // height: the room goes below the lines, which start where its neighbours' do.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TerritoryTile::setTile(const TerritoriesPresenter::Tile& tile) {
    tile_ = tile;
    eyebrow_->setText(tile.eyebrow);
    value_->setText(tile.value);
    // isLoading shows the spinner page. The figure text is still set above, so it is ready when
    // loading ends.
    figure_->setCurrentIndex(tile.isLoading ? 1 : 0);
    detail_->setText(tile.detail);
    // Repaints the card so the stripe takes the new tile's colour.
    update();
}

void TerritoryTile::paintEvent(QPaintEvent* event) {
    KobbinCard::paintEvent(event);
    const QRectF card = cardRect();
    // For example, a card rect 200 wide starting at x = 0 gives a stripe from x = 16 that is 168
    // wide.
    const QRectF stripe(card.left() + kStripeInset, card.top(), card.width() - 2 * kStripeInset, kStripeHeight);
    // A card 32 wide or narrower leaves no room, so no stripe is drawn.
    if (stripe.width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(stripe, kStripeHeight / 2, kStripeHeight / 2);
    painter.fillPath(capsule, currentLook().color(tile_.color));
}

}  // namespace varneth
