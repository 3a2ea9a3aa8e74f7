/*
 * Builds the patrol page's figure tiles and the intro card shown before the first patrol.
 * MetricCard shows one tile and switches between its figure and a loading row. MetricsRow gathers
 * the model's fields and RealmFigures' counts into a PatrolPresenter::MetricsInput, gets tiles
 * back and writes the first three into its cards in order. Every relevant change only calls
 * shown_->request(); refresh() does the reading and writing. TileButton wraps the MAPPED card so
 * the whole tile acts as one button.
 */
#include "screens/patrol/realm_overview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "review/review_finding.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_figures.h"
#include "snapshots/scan_snapshot.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"

namespace varneth {

MetricCard::MetricCard(const QString& eyebrow, const QString& value, const QString& detail, const QColor& color,
                       bool isLoading, QWidget* parent)
    : KobbinCard(15, parent) {
    auto* layout = contentLayout();
    layout->setSpacing(6);
    QFont eyebrowFont = TextStyle::weighted(TextStyle::caption2(), QFont::Black);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    eyebrow_ = plainLabel(QString(), eyebrowFont, LookColour{PaletteColor::ink}, this);
    eyebrow_->setObjectName(QStringLiteral("metric.eyebrow"));
    layout->addWidget(eyebrow_);

    // Page 0 holds the figure and page 1 the loading row; set() and isLoading() both depend on
    // that order.
    figure_ = new QStackedWidget(this);
    value_ = new ShrinkLabel(QString(), figure_);
    value_->setObjectName(QStringLiteral("metric.value"));
    value_->setFont(AppFonts::font(27, QFont::Black, AppFonts::Design::rounded));
    followColour(value_, LookColour{PaletteColor::ink});
    auto* loading = new QWidget(figure_);
    loading->setObjectName(QStringLiteral("metric.loading"));
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(6);
    loadingRow->addWidget(new BusyIndicator(loading));
    loadingRow->addWidget(plainLabel(QStringLiteral("Loading\u2026"),
                                     AppFonts::font(20, QFont::Black, AppFonts::Design::rounded),
                                     LookColour{PaletteColor::ink}, loading));
    loadingRow->addStretch(1);
    figure_->addWidget(value_);
    figure_->addWidget(loading);
    // The stack's height is fixed to one figure line plus 2, so switching to or from the loading
    // row never changes the card's height.
    figure_->setFixedHeight(QFontMetrics(value_->font()).height() + 2);
    layout->addWidget(figure_);

    detail_ = plainLabel(QString(), TextStyle::caption(), LookColour{PaletteColor::ink, 0.64}, this);
    detail_->setObjectName(QStringLiteral("metric.detail"));
    layout->addWidget(detail_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    set(eyebrow, value, detail, color, isLoading);
}

void MetricCard::set(const QString& eyebrow, const QString& value, const QString& detail, const QColor& color,
                     bool isLoading) {
    eyebrow_->setText(eyebrow);
    value_->setText(value);
    detail_->setText(detail);
    figure_->setCurrentIndex(isLoading ? 1 : 0);
    color_ = color;
    update();
}

QString MetricCard::value() const { return value_->text(); }
bool MetricCard::isLoading() const { return figure_->currentIndex() == 1; }

void MetricCard::paintEvent(QPaintEvent* event) {
    // The card is painted first, so the stripe lands on top of it.
    KobbinCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The stripe along the top edge, inset 16 from the sides, a capsule 7 high.
    const QRectF stripe(card.left() + 16, card.top(), card.width() - 32, 7);
    QPainterPath capsule;
    // A corner radius of 3.5, half the height of 7, rounds the ends into full semicircles; on a
    // 200-wide card the stripe spans 168.
    capsule.addRoundedRect(stripe, 3.5, 3.5);
    painter.fillPath(capsule, color_);
}

FirstMapIntroCard::FirstMapIntroCard(QWidget* parent) : KobbinCard(18, parent) {
    setObjectName(QStringLiteral("patrol.firstMapIntro"));
    const PatrolPresenter::FirstMapIntro intro = PatrolPresenter::firstMapIntro();
    auto* layout = contentLayout();
    layout->setSpacing(13);
    auto* title = plainLabel(intro.title, TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                             LookColour{PaletteColor::ink}, this);
    title->setObjectName(QStringLiteral("patrol.firstMapIntro.title"));
    layout->addWidget(title);
    auto* body = new WrappedLabel(intro.body, this);
    body->setFont(TextStyle::body());
    followColour(body, LookColour{PaletteColor::ink, 0.64});
    layout->addWidget(body);
    auto* note = new SymbolLabelView(intro.note, intro.noteSymbol, this);
    note->setFont(TextStyle::callout());
    note->textLabel()->setWordWrap(true);
    // Colour is set on both the symbol view and its inner text label so that the symbol and the
    // words match.
    setLabelColor(note, LookColour{PaletteColor::ink, 0.72});
    setLabelColor(note->textLabel(), LookColour{PaletteColor::ink, 0.72});
    layout->addWidget(note);
}

TileButton::TileButton(QWidget* tile, QWidget* parent) : QAbstractButton(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tile->setParent(this);
    // The tile ignores the mouse so that presses reach the button, which then emits clicked for
    // the whole tile area.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(tile);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // On the tile's surface, inside its stroke and clear of its shadow.
    FocusRing::attachOverlay(this, 8, QMarginsF(3, 3, 6, 6));
}

MetricsRow::MetricsRow(AppModel& model, RealmFigures& figures, QWidget* parent)
    : QWidget(parent), model_(model), figures_(figures), shown_(new ShownRefresh(this, [this] { refresh(); })) {
    setObjectName(QStringLiteral("patrol.metrics"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Created without a parent because TileButton reparents it into itself.
    mapped_ = new MetricCard(QString(), QString(), QString(), QColor());
    mapped_->setObjectName(QStringLiteral("patrol.metrics.mapped"));
    auto* mappedButton = new TileButton(mapped_, this);
    mappedButton->setObjectName(QStringLiteral("patrol.metrics.mappedButton"));
    change_ = new MetricCard(QString(), QString(), QString(), QColor(), false, this);
    change_->setObjectName(QStringLiteral("patrol.metrics.sinceLastPatrol"));
    review_ = new MetricCard(QString(), QString(), QString(), QColor(), false, this);
    review_->setObjectName(QStringLiteral("patrol.metrics.toReview"));
    row->addWidget(mappedButton, 1);
    row->addWidget(change_, 1);
    row->addWidget(review_, 1);
    connect(mappedButton, &QAbstractButton::clicked, this, &MetricsRow::mappedPressed);
    using F = AppModel::Field;
    // Model fields, the figures' changed() and look changes all go through shown_->request()
    // rather than calling refresh() directly.
    refreshOnFields(model_, this,
                    {F::previousSnapshot, F::isLoadingRealmHistory, F::findings, F::liveRemovedBytesByPath},
                    [this] { shown_->request(); });
    connect(&figures_, &RealmFigures::changed, shown_, &ShownRefresh::request);
    onLookChange(this, [this] { shown_->request(); });
    shown_->request();
}

void MetricsRow::refresh() {
    shown_->markFresh();
    PatrolPresenter::MetricsInput input;
    input.isLoadingHistory = model_.isLoadingRealmHistory();
    input.hasPreviousSnapshot = model_.previousSnapshot() != nullptr;
    // MAPPED is the counted total after the presenter takes away the live removals by path.
    input.mappedBytes = PatrolPresenter::remainingBytes(figures_.totalBytes(), model_.liveRemovedBytesByPath());
    input.netTopLevelByteChange = figures_.netTopLevelByteChange();
    input.findingCount = model_.findings().size();
    // Until the first count arrives the figures are zero, so the presenter is told they are still
    // being counted.
    input.isCountingFigures = !figures_.isKnown();
    const auto tiles = PatrolPresenter::metrics(input);
    const Look look = currentLook();
    // Tiles 0 to 2 fill the cards in this order: MAPPED, SINCE LAST PATROL, TO REVIEW.
    MetricCard* cards[] = {mapped_, change_, review_};
    for (size_t i = 0; i < 3; ++i)
        cards[i]->set(tiles[i].eyebrow, tiles[i].value, tiles[i].detail, look.color(tiles[i].color),
                      tiles[i].isLoading);
}

}  // namespace varneth
