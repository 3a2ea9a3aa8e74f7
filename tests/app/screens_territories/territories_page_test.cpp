/*
 * Exercises the territories screen at two levels: the presenter's static functions, which turn a
 * list of realm summaries plus loading and store-read flags into tiles, chips, a column count and
 * a heading, and the built page, whose map, chips, tiles and refresh button are driven through a
 * staged model. The fixture grants three realms made on disk by the harness, stages their
 * summaries into the model, and builds the page from a scene and page context. Every page test
 * calls makePage, which shows the widget at 900 by 1100 and settles the harness before children
 * are looked up by object name. Later model changes go through stage(model()) and reach the
 * widgets after drainEvents or settle.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <memory>

#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "realms/grant.h"
#include "review/realm_summary.h"
#include "screens/common/sweep_state.h"
#include "screens/territories/chip_grid.h"
#include "screens/territories/territories_page_view.h"
#include "screens/territories/territories_presenter.h"
#include "screens/territories/territory_chip.h"
#include "screens/territories/territory_map_geometry.h"
#include "screens/territories/territory_map_view.h"
#include "screens/territories/territory_tile.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/animations.h"
#include "ui/theme_controller.h"

// Defined at global scope, beside QString, so gtest's lookup finds it and failure messages print
// QString values as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

using tessik::RealmSummary;

// The display name is what follows the last slash: "/home/x/Music" gives "Music", and a path with
// no slash gives npos + 1, which is 0, so the whole path. Findings and the overdue flag default to
// none.
RealmSummary summary(const std::string& path, int64_t bytes, int64_t findings = 0, bool overdue = false) {
    RealmSummary s;
    s.path = path;
    s.displayName = path.substr(path.rfind('/') + 1);
    s.totalBytes = bytes;
    s.findingsCount = findings;
    s.isOverdue = overdue;
    return s;
}

// ---- Presenter ----

TEST(TerritoriesPresenter, TilesSumUpEveryRealm) {
    // Each case pairs summaries and the loading flag with the expected tile texts. With 1,500,000
    // and 2,000,000,000 bytes and 3 and 1234 findings, the tiles read "2 GB" and "1237". An empty
    // list reads "0 KB" and "All caught up". Any overdue summary turns the status red with a count
    // that is singular for one realm and plural for two.
    struct Case {
        std::vector<RealmSummary> summaries;
        bool loading;
        QString mapped, review, status, statusDetail;
        PaletteColor statusColor;
    } cases[] = {
        {{}, false, "0 KB", "0", "All caught up", "every realm is within its cadence", PaletteColor::fern},
        {{summary("/a", 1'500'000, 3), summary("/b", 2'000'000'000, 1234)},
         false, "2 GB", "1237", "All caught up", "every realm is within its cadence", PaletteColor::fern},
        {{summary("/a", 0, 0, true)}, false, "0 KB", "0", "1 realm overdue", "past their patrol cadence",
         PaletteColor::red},
        {{summary("/a", 0, 0, true), summary("/b", 0, 0, false), summary("/c", 0, 0, true)},
         true, "0 KB", "0", "2 realms overdue", "past their patrol cadence", PaletteColor::red},
    };
    for (const Case& c : cases) {
        const auto state = TerritoriesPresenter::present(c.summaries, c.loading);
        EXPECT_EQ(state.mapped.eyebrow, "MAPPED");
        EXPECT_EQ(state.mapped.value, c.mapped);
        EXPECT_EQ(state.mapped.detail, "allocated across every realm");
        EXPECT_EQ(state.toReview.eyebrow, "TO REVIEW");
        EXPECT_EQ(state.toReview.value, c.review);
        EXPECT_EQ(state.toReview.color, PaletteColor::yellow);
        EXPECT_EQ(state.status.eyebrow, "STATUS");
        EXPECT_EQ(state.status.value, c.status);
        EXPECT_EQ(state.status.detail, c.statusDetail);
        EXPECT_EQ(state.status.color, c.statusColor);
        // The loading flag is copied onto all three tiles, whatever the summaries hold.
        for (const auto* tile : {&state.mapped, &state.toReview, &state.status}) EXPECT_EQ(tile->isLoading, c.loading);
    }
}

TEST(TerritoriesPresenter, ChipsInModelOrderWithTheirTexts) {
    // Chips keep the input order. 12,340,000,000 bytes print as "12.34 GB", zero bytes as "0 KB",
    // and one finding takes the singular.
    const auto state = TerritoriesPresenter::present({summary("/home/ada/Music", 0, 1), summary("/srv/big", 12'340'000'000, 42)}, false);
    ASSERT_EQ(state.chips.size(), 2u);
    EXPECT_EQ(state.chips[0].name, "Music");
    EXPECT_EQ(state.chips[0].bytes, "0 KB");
    EXPECT_EQ(state.chips[0].findings, "1 finding");
    EXPECT_EQ(state.chips[1].path, "/srv/big");
    EXPECT_EQ(state.chips[1].accessibleName, "big, 12.34 GB mapped, 42 findings");
}

// Stored patrols that could not be read give no figure: nothing was read.
TEST(TerritoriesPresenter, AStoreNotReadShowsNoFigure) {
    // The third argument marks the stored patrols as unreadable. Every tile and chip then shows a
    // "not read" text instead of a size or count, even though this summary carries a size of zero.
    const auto state = TerritoriesPresenter::present({summary("/home/ada/Music", 0, 0, false)}, false, true);
    for (const auto* tile : {&state.mapped, &state.toReview, &state.status}) {
        EXPECT_EQ(tile->value, "Not read");
        EXPECT_EQ(tile->detail, "the stored patrols could not be read");
    }
    ASSERT_EQ(state.chips.size(), 1u);
    EXPECT_EQ(state.chips[0].name, "Music");
    EXPECT_EQ(state.chips[0].bytes, "Size not read");
    EXPECT_EQ(state.chips[0].findings, "Findings not read");
    EXPECT_EQ(state.chips[0].accessibleName, "Music, its stored patrols could not be read");
}

TEST(TerritoriesPresenter, ChipColumnsOfAtLeast230) {
    // The column count steps up at widths 474 and 718, which are 244 apart, and 2000 gives 8. A
    // width below 230, even 0, still gets one column.
    const std::pair<int, int> cases[] = {{0, 1}, {229, 1}, {473, 1}, {474, 2}, {717, 2}, {718, 3}, {2000, 8}};
    for (auto [width, columns] : cases) EXPECT_EQ(TerritoriesPresenter::chipColumns(width), columns) << width;
}

// Quoted texts keep their straight apostrophe: a curly one reads differently
// to a screen reader's search and to anyone copying the heading.
TEST(TerritoriesPresenter, HeadingIsQuotedExactly) {
    EXPECT_EQ(TerritoriesPresenter::heading, QStringLiteral("Every realm you've granted \u2014 bigger holds more."));
}

// ---- The page ----

class TerritoriesPageTest : public ::testing::Test {
protected:
    // The theme is pinned to the light appearance, so nothing depends on the system's setting.
    TerritoriesPageTest()
        : theme_(harness_.preferences, [] { return Appearance::light; }),
          scene_{harness_.model(), shell_, theme_, dialogs_},
          page_{scene_, window_} {
        for (const char* name : {"Pictures", "Downloads", "Music"}) {
            tessik::Grant grant;
            grant.id = tessik::Uuid::random();
            grant.path = harness_.makeRealm(name).path();
            grants_.push_back(grant);
            // grants_.size() is read after the push, giving 7, 14 and 21 billion bytes, or 42 GB
            // in all, each with two findings.
            summaries_.push_back(summary(grant.path, grants_.size() * 7'000'000'000, 2));
        }
        // Grants are staged before the summaries that describe them.
        stage(model()).setGrants(grants_);
        stage(model()).setTerritorySummaries(summaries_);
    }

    AppModel& model() { return harness_.model(); }

    // The factory gets no parent, so the unique_ptr alone owns the page. Settling after show lets
    // queued work, such as the map's shapes, finish before the test looks.
    std::unique_ptr<QWidget> makePage() {
        std::unique_ptr<QWidget> page(makeTerritoriesPage(page_, nullptr));
        page->resize(900, 1100);
        page->show();
        harness_.settle();
        return page;
    }

    template <class T>
    static T* child(QWidget& page, const char* name) {
        // findChild searches the whole widget tree by object name. A miss is recorded as a failure
        // naming the object, and null is still returned.
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static std::vector<TerritoryChip*> chips(QWidget& page) {
        return child<ChipGrid>(page, "territories.chips")->chips();
    }

    // The centre of a cell the realm owns, in the map's coordinates.
    static QPoint pointOf(const TerritoryMapView& map, const std::string& path) {
        const QRectF square = map.mapRect();
        const double cell = square.width() / 48;
        for (const auto& c : map.geometry().partition)
            if (c.ownerID == path)
                return (square.topLeft() + QPointF((c.gridX + 0.5) * cell, (c.gridY + 0.5) * cell)).toPoint();
        ADD_FAILURE() << "no land for " << path;
        return {};
    }

    // Members are initialised in declaration order. scene_ refers to harness_, shell_, dialogs_
    // and theme_, and page_ refers to scene_ and window_, so these must stay declared above them.
    test::ModelHarness harness_;
    test::RecordingShellActions shell_;
    test::RecordingDialogPresenter dialogs_;
    ThemeController theme_;
    SweepState window_;
    SceneContext scene_;
    PageContext page_;
    std::vector<tessik::Grant> grants_;
    std::vector<RealmSummary> summaries_;
};

TEST_F(TerritoriesPageTest, ClickingATerritorySelectsItsRealm) {
    auto page = makePage();
    auto* map = child<TerritoryMapView>(*page, "territories.map");
    ASSERT_FALSE(map->geometry().empty()) << "the shapes come from the model's executor";
    // The selection is cleared before every click, so each check sees only that click's choice.
    // The visiting order, 1, 0, 2, makes sure no realm is chosen merely by being first.
    for (size_t i : {1u, 0u, 2u}) {
        stage(model()).setActiveRootURL(std::nullopt);
        QTest::mouseClick(map, Qt::LeftButton, {}, pointOf(*map, summaries_[i].path));
        ASSERT_TRUE(model().activeRootURL());
        EXPECT_EQ(model().activeRootURL()->path(), tessik::FileUrl::fromPath(summaries_[i].path).standardized().path());
    }
}

TEST_F(TerritoriesPageTest, ClickingAChipSelectsItsRealm) {
    auto page = makePage();
    auto list = chips(*page);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->path(), summaries_[1].path);
    // The second realm holds 14,000,000,000 bytes and two findings.
    EXPECT_EQ(list[1]->accessibleName(), "Downloads, 14 GB mapped, 2 findings");
    // The haptic count is taken before the click, so exactly one new pattern must come from
    // choosing the chip.
    const size_t hapticsBefore = harness_.fakes.haptics->patterns.size();
    QTest::mouseClick(list[2], Qt::LeftButton);
    ASSERT_TRUE(model().activeRootURL());
    EXPECT_EQ(model().activeRootURL()->path(), tessik::FileUrl::fromPath(summaries_[2].path).standardized().path());
    EXPECT_EQ(harness_.fakes.haptics->patterns.size(), hapticsBefore + 1);
}

TEST_F(TerritoriesPageTest, TilesFollowTheSummariesAndTheLoad) {
    auto page = makePage();
    auto* mapped = child<TerritoryTile>(*page, "territories.tile.mapped");
    auto* status = child<TerritoryTile>(*page, "territories.tile.status");
    // 7 + 14 + 21 billion bytes sum to "42 GB".
    EXPECT_EQ(mapped->tile().value, "42 GB");
    EXPECT_FALSE(mapped->tile().isLoading);
    // The flag reaches the existing tile widgets at once, with no events drained.
    stage(model()).setIsLoadingTerritories(true);
    EXPECT_TRUE(mapped->tile().isLoading);
    EXPECT_TRUE(status->tile().isLoading);
    auto overdue = summaries_;
    overdue[0].isOverdue = true;
    stage(model()).setTerritorySummaries(overdue);
    // The overdue summaries are staged while loading and read after it ends, giving one overdue
    // realm.
    stage(model()).setIsLoadingTerritories(false);
    EXPECT_EQ(status->tile().value, "1 realm overdue");
}

TEST_F(TerritoriesPageTest, RefreshLoadsTheSummariesAgain) {
    auto page = makePage();
    // Each refresh raises the load generation by one and sets loading until settling completes the
    // reload. The same three realms come back as three chips.
    const int64_t generation = model().territoryLoadGeneration();
    QTest::mouseClick(child<QAbstractButton>(*page, "territories.refresh"), Qt::LeftButton);
    EXPECT_EQ(model().territoryLoadGeneration(), generation + 1);
    EXPECT_TRUE(model().isLoadingTerritories());
    harness_.settle();
    EXPECT_FALSE(model().isLoadingTerritories());
    EXPECT_EQ(chips(*page).size(), 3u);
}

// Summaries given again as they were leave the chips as they are, the same
// widgets with their focus and press; a summary that changes makes them anew.
TEST_F(TerritoriesPageTest, ChipsAreMadeAnewOnlyWhenWhatTheyShowChanges) {
    auto page = makePage();
    // A QPointer becomes null when its widget is deleted, so the test can later tell whether an
    // old chip was destroyed.
    std::vector<QPointer<TerritoryChip>> first;
    for (TerritoryChip* chip : chips(*page)) first.emplace_back(chip);
    ASSERT_EQ(first.size(), 3u);

    stage(model()).setTerritorySummaries(summaries_);
    test::drainEvents();
    ASSERT_EQ(chips(*page).size(), 3u);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(chips(*page)[i], first[i].data()) << i;

    // 1 GB and 5 findings differ from the staged 7 GB and 2, so the first chip must be a new
    // widget, and the old one is deleted.
    summaries_[0] = summary(summaries_[0].path, 1'000'000'000, 5);
    stage(model()).setTerritorySummaries(summaries_);
    test::drainEvents();
    ASSERT_EQ(chips(*page).size(), 3u);
    EXPECT_NE(chips(*page)[0], first[0].data());
    EXPECT_TRUE(first[0].isNull());
}

// The page is kept while another shows: what changes meanwhile is brought up
// to date while it is hidden, so showing it again makes nothing anew.
TEST_F(TerritoriesPageTest, AHiddenPageCatchesUpBeforeItShowsAgain) {
    // Frame steps run a few turns on, without waiting for time to pass.
    struct StillFrames {
        // The animation switch is restored by the destructor, so it holds even when an ASSERT
        // leaves the test early.
        StillFrames() { Animations::setEnabled(false); }
        ~StillFrames() { Animations::setEnabled(true); }
    } still;
    auto page = makePage();
    auto* mapped = child<TerritoryTile>(*page, "territories.tile.mapped");
    // The page is hidden before the summaries change, so the update below happens while it is not
    // visible.
    page->hide();
    summaries_[0] = summary(summaries_[0].path, 1'000'000'000, 5);
    stage(model()).setTerritorySummaries(summaries_);
    test::drainEvents();
    ASSERT_EQ(chips(*page).size(), 3u);
    const QPointer<TerritoryChip> caughtUp = chips(*page)[0];
    EXPECT_EQ(caughtUp->accessibleName(), "Pictures, 1 GB mapped, 5 findings");
    // 1 + 14 + 21 billion bytes give "36 GB".
    EXPECT_EQ(mapped->tile().value, "36 GB");

    page->show();
    test::drainEvents();
    EXPECT_EQ(chips(*page)[0], caughtUp.data()) << "made again on the show";
    EXPECT_EQ(mapped->tile().value, "36 GB");
}

TEST_F(TerritoriesPageTest, ARemovedRealmLeavesTheMapAndTheChipsAtOnce) {
    auto page = makePage();
    auto* map = child<TerritoryMapView>(*page, "territories.map");
    // The point is taken while the old shapes still give the realm land.
    const QPoint removedLand = pointOf(*map, summaries_[1].path);
    model().grantFlow().removeRealm(grants_[1]);
    // Only the single queued task for the removal is run, so the summaries drop to two while the
    // map still holds its old shapes.
    ASSERT_TRUE(harness_.fakes.executor->runNext());
    test::drainEvents();
    ASSERT_EQ(model().territorySummaries().size(), 2u);
    // The new shapes are not computed yet: the old land of the removed realm
    // is drawn empty and chooses nothing.
    EXPECT_EQ(chips(*page).size(), 2u);
    for (TerritoryChip* chip : chips(*page)) EXPECT_NE(chip->path(), summaries_[1].path);
    ASSERT_NE(map->geometry().key, TerritoryMapGeometry::partitionKey(model().territorySummaries()));
    // The click falls on land whose owner is no longer among the current summaries, so no realm is
    // chosen. After settling, the shapes match the two remaining realms.
    QTest::mouseClick(map, Qt::LeftButton, {}, removedLand);
    EXPECT_FALSE(model().activeRootURL());
    harness_.settle();
    EXPECT_EQ(map->geometry().key, TerritoryMapGeometry::partitionKey(model().territorySummaries()));
}

}  // namespace
}  // namespace varneth
