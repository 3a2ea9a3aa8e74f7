/*
 * Builds the territories page: a header with a Refresh link, three figure tiles, a map card and a
 * grid of clickable realm chips, all inside a scroll area over a wash the page paints itself.
 * Model field changes feed two ShownRefresh objects. One updates the tiles and the map; the other
 * rebuilds the chips; both catch up while the page is hidden. Picking a realm on the map or on a
 * chip selects it in the model. TerritoryChip shows a shield, a name, a size and findings in a
 * card. ChipGrid places the chips in columns from TerritoriesPresenter::chipColumns.
 */
#include "screens/territories/territories_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/haptics.h"
#include "model/platform.h"
#include "model/territories.h"
#include "realms/realm_identity_store.h"
#include "review/realm_summary.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/territories/territories_page_view.h"
#include "screens/territories/territory_map_view.h"
#include "screens/territories/territory_tile.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/patrol_section.h"
#include "ui/shield_colours.h"
#include "ui/shield_view.h"
#include "ui/tactile_press.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The spacing between chips, horizontally and between rows, used by the ChipGrid code below.
constexpr int kChipSpacing = 14;

void setInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Inked in `color` of the look, now and after each change of it.
void followInk(QWidget* widget, PaletteColor color, double opacity = 1.0) {
    followLook(widget, [widget, color, opacity](const Look& look) { setInk(widget, look.text(color, opacity)); });
}

QLabel* inkLabel(const QString& text, const QFont& font, PaletteColor color, double opacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    followInk(label, color, opacity);
    return label;
}

}  // namespace

// ---- Chip ----

TerritoryChip::TerritoryChip(const TerritoriesPresenter::Chip& chip, const tessik::RealmIdentity& shield,
                             QWidget* parent)
    : QAbstractButton(parent), path_(chip.path) {
    // Every chip has the same object name; chips are told apart by their accessible name.
    setObjectName(QStringLiteral("territories.chip"));
    setAccessibleName(chip.accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new KobbinCard(12, this);
    card_ = card;
    // The card lets mouse events through, so presses and clicks reach the chip button itself.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* shieldView = new RealmShieldView(shield, shieldColours(currentLook()), card);
    // The shield starts in the current look's colours and is repainted whenever the look changes.
    followLook(shieldView, [shieldView](const Look& look) { shieldView->setColours(shieldColours(look)); });
    shieldView->setObjectName(QStringLiteral("territories.chip.shield"));
    shieldView->setFixedSize(36, 36);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new ElidedLabel(chip.name, card);
    name->setObjectName(QStringLiteral("territories.chip.name"));
    name->setFont(TextStyle::headline());
    followInk(name, PaletteColor::ink);
    texts->addWidget(name);
    // The size and the findings lines are secondary text at 0.64 of ink.
    texts->addWidget(inkLabel(chip.bytes, TextStyle::caption(), PaletteColor::ink, 0.64, card));
    texts->addWidget(inkLabel(chip.findings, TextStyle::caption(), PaletteColor::ink, 0.64, card));
    row->addWidget(shieldView, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    outer->addWidget(card);
    // TactilePress is attached to the chip, not to the card.
    TactilePress::attach(this);
}

// The chip's size is its card's, which ChipGrid uses for the row height.
QSize TerritoryChip::sizeHint() const { return card_->sizeHint(); }

// The card draws the focus ring: it turns on when the chip gains focus and off when it loses it.
void TerritoryChip::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    card_->setFocusRingShown(true);
}

void TerritoryChip::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    card_->setFocusRingShown(false);
}

// ---- Chip grid ----

ChipGrid::ChipGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("territories.chips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipGrid::setChips(std::vector<TerritoryChip*> chips) {
    // The old chips are hidden at once and destroyed only later by the event loop. The new chips
    // become the grid's children.
    for (TerritoryChip* chip : chips_) chip->deleteLater();
    for (TerritoryChip* chip : chips_) chip->hide();
    chips_ = std::move(chips);
    for (TerritoryChip* chip : chips_) {
        chip->setParent(this);
        chip->show();
    }
    place();
    updateGeometry();
}

int ChipGrid::rowHeight() const {
    int height = 0;
    // The tallest chip sets the height of every row.
    for (const TerritoryChip* chip : chips_) height = std::max(height, chip->sizeHint().height());
    return height;
}

int ChipGrid::heightForWidth(int width) const {
    if (chips_.empty()) return 0;
    const int columns = TerritoriesPresenter::chipColumns(width);
    // This rounds up, for example 7 chips in 3 columns make 3 rows. An empty grid returns 0 above,
    // before any division.
    const int rows = static_cast<int>((chips_.size() + columns - 1) / columns);
    return rows * rowHeight() + (rows - 1) * kChipSpacing;
}

// At the preferred width of 480, the height is whatever the chips need at that width.
QSize ChipGrid::sizeHint() const { return {480, heightForWidth(480)}; }

void ChipGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChipGrid::place() {
    if (chips_.empty()) return;
    const int columns = TerritoriesPresenter::chipColumns(width());
    // Example: 730 px in 3 columns gives (730 − 28) / 3 = 234 per column, and chip 4 lands at
    // column 1, row 1.
    const int columnWidth = std::max(1, (width() - (columns - 1) * kChipSpacing) / columns);
    const int height = rowHeight();
    for (size_t i = 0; i < chips_.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        chips_[i]->setGeometry(column * (columnWidth + kChipSpacing), row * (height + kChipSpacing), columnWidth,
                               height);
    }
}

// ---- Page ----

TerritoriesPageView::TerritoriesPageView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("territories.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("territories.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Its content takes the focus; the area itself would be a stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Resizable content follows the viewport's width, so the chip grid rewraps instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page paints its own wash; the scroll area shows it through, with
    // no style sheet (which would make each chip far dearer to make).
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // The content is made here and handed to the scroll area by setWidget below, once it is
    // filled.
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    QFont eyebrowFont = TextStyle::weighted(TextStyle::caption(), QFont::Black);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    // The eyebrow stays fernDark at full strength in every look.
    titles->addWidget(inkLabel(TerritoriesPresenter::eyebrow, eyebrowFont, PaletteColor::fernDark, 1.0, content));
    auto* heading = new WrappedLabel(TerritoriesPresenter::heading, content);
    heading->setFont(AppFonts::font(20, QFont::ExtraBold, AppFonts::Design::rounded));
    // The heading colours itself through setColor, not the palette, following each change of look.
    followLook(heading, [heading](const Look& look) { heading->setColor(look.color(PaletteColor::ink)); });
    titles->addWidget(heading);
    auto* refreshButton = new KobbinButton(QStringLiteral("Refresh"), KobbinButton::Kind::link, content);
    refreshButton->setObjectName(QStringLiteral("territories.refresh"));
    header->addLayout(titles, 1);
    header->addWidget(refreshButton, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    mapped_ = new TerritoryTile(content);
    mapped_->setObjectName(QStringLiteral("territories.tile.mapped"));
    toReview_ = new TerritoryTile(content);
    toReview_->setObjectName(QStringLiteral("territories.tile.toReview"));
    status_ = new TerritoryTile(content);
    status_->setObjectName(QStringLiteral("territories.tile.status"));
    // Equal stretch makes the three tiles share the row's width.
    for (TerritoryTile* tile : {mapped_, toReview_, status_}) tiles->addWidget(tile, 1);
    column->addLayout(tiles);

    auto* mapCard = new KobbinCard(12, content);
    mapCard->setObjectName(QStringLiteral("territories.mapCard"));
    // The map card is at least 420 tall and takes any spare height in the column.
    mapCard->setMinimumHeight(420);
    // The map gets the platform's executor and main queue.
    map_ = new TerritoryMapView(model_.platform().executor, model_.platform().mainQueue, mapCard);
    mapCard->contentLayout()->addWidget(map_, 1);
    column->addWidget(mapCard, 1);

    chips_ = new ChipGrid(content);
    column->addWidget(chips_);
    scroll->setWidget(content);

    // Refresh asks the model to load territories again. The results come back as fieldChanged,
    // which updates the page.
    connect(refreshButton, &QAbstractButton::clicked, this, [this] {
        if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
        model_.territories().loadTerritories();
    });
    connect(map_, &TerritoryMapView::realmChosen, this, &TerritoriesPageView::choose);

    // The page is kept while other pages show: what changes meanwhile is
    // brought up to date while it is away, so the frame it shows again in
    // makes no chips (twenty took half a frame).
    using Hidden = ShownRefresh::WhileHidden;
    auto* figures = new ShownRefresh(this, [this] { refresh(); }, Hidden::catchesUp);
    auto* chips = new ShownRefresh(this, [this] { refreshChips(); }, Hidden::catchesUp);
    using F = AppModel::Field;
    connect(&model_, &AppModel::fieldChanged, this, [figures, chips](AppModel::Field field) {
        // Tiles and map follow summaries, loading and unread. Chips follow summaries, the identity
        // store and unread, so a change in loading alone never rebuilds the chips.
        if (field == F::territorySummaries || field == F::isLoadingTerritories || field == F::territoriesUnread)
            figures->request();
        if (field == F::territorySummaries || field == F::realmIdentityStore || field == F::territoriesUnread)
            chips->request();
    });
    // The first fill is done here directly. Both refreshers are then marked fresh, since the page
    // already matches the model.
    refresh();
    refreshChips();
    figures->markFresh();
    chips->markFresh();
}

void TerritoriesPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The wash is the card surface at 0.72, painted behind the scroll area's see-through viewport.
    PaintBands::fillRect(painter, rect(), currentLook().color(PaletteColor::cardSurface, 0.72));
}

void TerritoriesPageView::refresh() {
    // present gets only whether an unread value exists, not the value itself.
    const auto state = TerritoriesPresenter::present(model_.territorySummaries(), model_.isLoadingTerritories(),
                                                    model_.territoriesUnread().has_value());
    mapped_->setTile(state.mapped);
    toReview_->setTile(state.toReview);
    status_->setTile(state.status);
    // The map is also told whether there is no unread value.
    map_->setSummaries(model_.territorySummaries(), !model_.territoriesUnread());
}

void TerritoriesPageView::refreshChips() {
    const auto state = TerritoriesPresenter::present(model_.territorySummaries(), model_.isLoadingTerritories(),
                                                    model_.territoriesUnread().has_value());
    std::vector<std::pair<TerritoriesPresenter::Chip, tessik::RealmIdentity>> shown;
    // Each chip is paired with its realm's identity, so a changed shield rebuilds the chips even
    // when the chip text stays the same.
    for (const auto& chip : state.chips) shown.emplace_back(chip, model_.realmIdentityStore().identity(chip.path));
    // Rebuilding is skipped when nothing changed. When both lists are empty it goes on, which only
    // clears the grid.
    if (shown == shownChips_ && !shownChips_.empty()) return;
    shownChips_ = shown;
    std::vector<TerritoryChip*> chips;
    for (const auto& [chip, identity] : shownChips_) {
        auto* button = new TerritoryChip(chip, identity, chips_);
        // The path is captured as a QString when the chip is made, so a click chooses the realm
        // that chip showed.
        connect(button, &QAbstractButton::clicked, this,
                [this, path = QString::fromStdString(chip.path)] { choose(path); });
        chips.push_back(button);
    }
    // The grid takes over the new chips and disposes of the old ones.
    chips_->setChips(std::move(chips));
}

void TerritoriesPageView::choose(const QString& path) {
    if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
    // The QString path is turned into a file URL before the model selects the realm.
    model_.selectRealm(tessik::FileUrl::fromPath(path.toStdString()));
}

QWidget* makeTerritoriesPage(const PageContext& context, QWidget* parent) {
    // The page needs only the scene's model; the rest of the context is not kept.
    return new TerritoriesPageView(context.scene.model, parent);
}

}  // namespace varneth
