/*
 * Builds the territories page: a scrolling column with a heading, a Refresh button, three summary
 * tiles, the territory map in a card and a grid of realm chips. The tiles and the map come from
 * refresh, and the chips come from refreshChips. Both call TerritoriesPresenter::present on the
 * same model figures. Two ShownRefresh helpers rerun them when the model's fieldChanged signal
 * names a field they show. Choosing a realm on the map or on a chip goes through choose, which
 * plays a haptic and asks the model to select that realm's path.
 */
#include "screens/territories/territories_page_view.h"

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
#include "screens/territories/chip_grid.h"
#include "screens/territories/ink_label.h"
#include "screens/territories/territory_chip.h"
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

TerritoriesPageView::TerritoriesPageView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("territories.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("territories.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Its content takes the focus; the area itself would be a stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content is sized to the viewport, and with the horizontal bar off the page only ever
    // scrolls down, so the chip grid is laid out to the visible width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page paints its own wash; the scroll area shows it through, with
    // no style sheet (which would make each chip far dearer to make).
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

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
    titles->addWidget(inkLabel(TerritoriesPresenter::eyebrow, eyebrowFont, PaletteColor::fernDark, 1.0, content));
    auto* heading = new WrappedLabel(TerritoriesPresenter::heading, content);
    heading->setFont(AppFonts::font(20, QFont::ExtraBold, AppFonts::Design::rounded));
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
    // Each tile gets the same stretch, so the three share the row's width equally.
    for (TerritoryTile* tile : {mapped_, toReview_, status_}) tiles->addWidget(tile, 1);
    column->addLayout(tiles);

    auto* mapCard = new KobbinCard(12, content);
    mapCard->setObjectName(QStringLiteral("territories.mapCard"));
    // With stretch 1 in the column, the map card takes any spare height, but never drops below 420
    // pixels.
    mapCard->setMinimumHeight(420);
    map_ = new TerritoryMapView(model_.platform().executor, model_.platform().mainQueue, mapCard);
    mapCard->contentLayout()->addWidget(map_, 1);
    column->addWidget(mapCard, 1);

    chips_ = new ChipGrid(content);
    column->addWidget(chips_);
    scroll->setWidget(content);

    connect(refreshButton, &QAbstractButton::clicked, this, [this] {
        // Haptics may be absent on the platform; the refresh then runs without one.
        if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
        // The page is not updated here: new figures arrive through fieldChanged once the model has
        // them.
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
    // Summaries and the unread state feed both helpers. The loading flag only reaches the tiles,
    // since present's chips never use it. The identity store only reaches the chips, since their
    // shields come from it.
    connect(&model_, &AppModel::fieldChanged, this, [figures, chips](AppModel::Field field) {
        if (field == F::territorySummaries || field == F::isLoadingTerritories || field == F::territoriesUnread)
            figures->request();
        if (field == F::territorySummaries || field == F::realmIdentityStore || field == F::territoriesUnread)
            chips->request();
    });
    // The first build runs at once. Both helpers are then marked fresh, as the page already shows
    // the model's current state.
    refresh();
    refreshChips();
    figures->markFresh();
    chips->markFresh();
}

void TerritoriesPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole page is washed in the card surface at 0.72 opacity; the transparent viewport and
    // content let it show behind everything.
    PaintBands::fillRect(painter, rect(), currentLook().color(PaletteColor::cardSurface, 0.72));
}

void TerritoriesPageView::refresh() {
    const auto state = TerritoriesPresenter::present(model_.territorySummaries(), model_.isLoadingTerritories(),
                                                    model_.territoriesUnread().has_value());
    mapped_->setTile(state.mapped);
    toReview_->setTile(state.toReview);
    status_->setTile(state.status);
    // The map is told the patrols were read when territoriesUnread holds no value, the opposite of
    // the flag the presenter gets.
    map_->setSummaries(model_.territorySummaries(), !model_.territoriesUnread());
}

void TerritoriesPageView::refreshChips() {
    const auto state = TerritoriesPresenter::present(model_.territorySummaries(), model_.isLoadingTerritories(),
                                                    model_.territoriesUnread().has_value());
    std::vector<std::pair<TerritoriesPresenter::Chip, tessik::RealmIdentity>> shown;
    // Each chip is paired with the shield the identity store holds for its path. A changed shield
    // with unchanged summaries therefore still counts as a change.
    for (const auto& chip : state.chips) shown.emplace_back(chip, model_.realmIdentityStore().identity(chip.path));
    // The early return needs an equal and non-empty list. An empty list is passed to setChips on
    // every call, so a grid that had chips is cleared when the last realm goes.
    if (shown == shownChips_ && !shownChips_.empty()) return;
    shownChips_ = shown;
    std::vector<TerritoryChip*> chips;
    for (const auto& [chip, identity] : shownChips_) {
        auto* button = new TerritoryChip(chip, identity, chips_);
        connect(button, &QAbstractButton::clicked, this,
                [this, path = QString::fromStdString(chip.path)] { choose(path); });
        chips.push_back(button);
    }
    chips_->setChips(std::move(chips));
}

void TerritoriesPageView::choose(const QString& path) {
    if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
    // The page's QString path is turned back into a file URL for the model.
    model_.selectRealm(tessik::FileUrl::fromPath(path.toStdString()));
}

QWidget* makeTerritoriesPage(const PageContext& context, QWidget* parent) {
    return new TerritoriesPageView(context.scene.model, parent);
}

}  // namespace varneth
