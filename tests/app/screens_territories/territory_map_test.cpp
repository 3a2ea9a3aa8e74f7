#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>

#include "realms/realm_identity.h"
#include "screens/territories/territory_map_geometry.h"
#include "screens/territories/territory_map_painter.h"
#include "screens/territories/territory_map_view.h"
#include "support/app/event_loop.h"
#include "support/app/manual_executor.h"
#include "ui/look.h"

namespace varneth {
namespace {

namespace G = TerritoryMapGeometry;
using tessik::GridPoint;
using tessik::RealmSummary;

RealmSummary summary(const std::string& path, int64_t bytes, const std::string& name = {}) {
    RealmSummary s;
    s.path = path;
    s.displayName = name.empty() ? path.substr(path.rfind('/') + 1) : name;
    s.totalBytes = bytes;
    return s;
}

const std::vector<RealmSummary> kThree = {summary("/home/ada/Pictures", 40'000'000'000),
                                          summary("/home/ada/Downloads", 3'000'000'000),
                                          summary("/home/ada/Empty", 0)};

// ---- Geometry ----

TEST(TerritoryMapGeometry, KeyNamesPathsAndSizesOnly) {
    EXPECT_EQ(G::partitionKey({}), "");
    EXPECT_EQ(G::partitionKey({summary("/a", 1), summary("/b", 22)}), "/a|1#/b|22");
    auto renamed = kThree;
    renamed[0].displayName = "Photos";
    renamed[1].findingsCount = 9;
    EXPECT_EQ(G::partitionKey(renamed), G::partitionKey(kThree));
    auto grown = kThree;
    grown[2].totalBytes = 1;
    EXPECT_NE(G::partitionKey(grown), G::partitionKey(kThree));
    auto reordered = kThree;
    std::swap(reordered[0], reordered[1]);
    EXPECT_NE(G::partitionKey(reordered), G::partitionKey(kThree));
}

TEST(TerritoryMapGeometry, WeightIsTheRootOfBytesPlusTwo) {
    const auto seeds = G::seeds(kThree);
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[0].id, "/home/ada/Pictures");
    EXPECT_DOUBLE_EQ(seeds[1].weight, std::sqrt(3'000'000'002.0));
    EXPECT_DOUBLE_EQ(seeds[2].weight, std::sqrt(2.0));
}

TEST(TerritoryMapGeometry, JitterDependsOnThePlaceAloneAndStaysInRange) {
    double low = 1, high = -1;
    std::set<std::pair<double, double>> offsets;
    for (int x = 0; x <= 48; ++x) {
        for (int y = 0; y <= 48; ++y) {
            const GridPoint corner{double(x), double(y)};
            const GridPoint moved = G::jitter(corner);
            EXPECT_EQ(moved, G::jitter(corner));
            const double dx = moved.x - x, dy = moved.y - y;
            ASSERT_LE(std::abs(dx), G::jitterRange + 1e-12);
            ASSERT_LE(std::abs(dy), G::jitterRange + 1e-12);
            low = std::min({low, dx, dy});
            high = std::max({high, dx, dy});
            offsets.insert({dx, dy});
        }
    }
    // The whole range is used, and corners do not all move alike.
    EXPECT_LT(low, -0.045);
    EXPECT_GT(high, 0.045);
    EXPECT_GT(offsets.size(), 2000u);
    // x and y are not interchangeable.
    EXPECT_NE(G::jitter({3, 4}).x - 3, G::jitter({4, 3}).x - 4);
}

TEST(TerritoryMapGeometry, ClosedRangeDrawIsRepeatableAndBounded) {
    tessik::SeededGenerator a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const double value = G::closedRangeDraw(a, -0.05, 0.05);
        EXPECT_EQ(value, G::closedRangeDraw(b, -0.05, 0.05));
        ASSERT_GE(value, -0.05);
        ASSERT_LE(value, 0.05);
    }
}

TEST(TerritoryMapGeometry, MainLoopIsTheFirstUnlessALaterOneIsStrictlyLarger) {
    const std::vector<GridPoint> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<GridPoint> unitElsewhere = {{5, 5}, {6, 5}, {6, 6}, {5, 6}};
    const std::vector<GridPoint> big = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    const std::vector<GridPoint> bigReversed = {{0, 3}, {3, 3}, {3, 0}, {0, 0}};
    const std::vector<GridPoint> two = {{0, 0}, {9, 9}};
    struct Case {
        std::vector<std::vector<GridPoint>> loops;
        size_t expected;
    } cases[] = {
        {{unit}, 0},
        {{unit, big}, 1},
        {{big, unit}, 0},
        {{unit, unitElsewhere}, 0},  // a tie keeps the earlier loop
        {{unit, bigReversed}, 1},    // areas compare by size, whatever the direction
        {{two, unit}, 1},            // a loop of two corners counts as no area
        {{unit, two}, 0},
    };
    for (const Case& c : cases) {
        const auto* chosen = G::mainLoop(c.loops);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, &c.loops[c.expected]);
    }
    EXPECT_EQ(G::mainLoop({}), nullptr);
    EXPECT_DOUBLE_EQ(G::signedArea(big), 9);
    EXPECT_DOUBLE_EQ(G::signedArea(bigReversed), -9);
    EXPECT_EQ(G::centroid(big), (GridPoint{1.5, 1.5}));
}

TEST(TerritoryMapGeometry, NoRealmsNoMap) {
    const auto geometry = G::compute({});
    EXPECT_TRUE(geometry.empty());
    EXPECT_TRUE(geometry.territories.empty());
    EXPECT_FALSE(G::realmAt(geometry.partition, {}, 10, 10, 480));
}

TEST(TerritoryMapGeometry, OneRealmOwnsTheWholeSquare) {
    const auto geometry = G::compute({summary("/home/ada", 5000)});
    ASSERT_EQ(geometry.partition.size(), 48u * 48u);
    ASSERT_EQ(geometry.territories.size(), 1u);
    const auto& territory = geometry.territories[0];
    ASSERT_EQ(territory.rings.size(), 1u);
    // The square's 192 border corners, each doubled by three smoothing passes.
    EXPECT_EQ(territory.rings[0].size(), 192u * 8u);
    EXPECT_EQ(territory.labelCentre, (GridPoint{24, 24}));
    double minX = 99, maxX = -99;
    for (const GridPoint& p : territory.rings[0]) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        ASSERT_GE(p.y, -G::jitterRange);
        ASSERT_LE(p.y, 48 + G::jitterRange);
    }
    EXPECT_NEAR(minX, 0, 0.3);
    EXPECT_NEAR(maxX, 48, 0.3);
}

TEST(TerritoryMapGeometry, EveryRealmOwnsLandAndNeighboursShareTheirCorners) {
    const auto geometry = G::compute(kThree);
    std::set<std::string> owners;
    for (const auto& territory : geometry.territories) owners.insert(territory.owner);
    EXPECT_EQ(owners, (std::set<std::string>{"/home/ada/Pictures", "/home/ada/Downloads", "/home/ada/Empty"}));
    // A relaunch draws the same map.
    const auto again = G::compute(kThree);
    ASSERT_EQ(again.territories.size(), geometry.territories.size());
    for (size_t i = 0; i < again.territories.size(); ++i) {
        EXPECT_EQ(again.territories[i].rings, geometry.territories[i].rings);
        EXPECT_EQ(again.territories[i].labelCentre, geometry.territories[i].labelCentre);
    }
}

TEST(TerritoryMapGeometry, AClickResolvesToTheCellUnderIt) {
    struct Case {
        double x, y, side;
        std::optional<std::pair<int, int>> cell;
    } cases[] = {
        {0, 0, 480, std::pair{0, 0}},
        {9.99, 10, 480, std::pair{0, 1}},
        {480, 480, 480, std::pair{47, 47}},     // the far edge
        {-0.5, 250, 480, std::pair{0, 25}},     // just outside the near edge
        {1e9, -1e9, 480, std::pair{47, 0}},
        {10, 10, 0, std::nullopt},
        {10, 10, -5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(G::cellAt(c.x, c.y, c.side), c.cell) << c.x << "," << c.y;

    const auto geometry = G::compute(kThree);
    for (const auto& cell : geometry.partition) {
        if (cell.gridX % 7 || cell.gridY % 5) continue;
        const double x = (cell.gridX + 0.5) * 10, y = (cell.gridY + 0.5) * 10;
        const auto index = G::realmAt(geometry.partition, kThree, x, y, 480);
        ASSERT_TRUE(index);
        EXPECT_EQ(kThree[*index].path, cell.ownerID);
    }
    // An owner no longer listed is chosen by no click.
    const std::vector<RealmSummary> onlyFirst = {kThree[0]};
    for (const auto& cell : geometry.partition) {
        const auto index = G::realmAt(geometry.partition, onlyFirst, cell.gridX * 10 + 5, cell.gridY * 10 + 5, 480);
        EXPECT_EQ(index.has_value(), cell.ownerID == kThree[0].path);
    }
}

// ---- Painting ----

QColor derivedColour(const std::string& path, const Look& look) {
    return look.color(PaletteColor(int(tessik::RealmIdentity(path).primary)));
}

QImage paint(const G::Geometry& geometry, const std::vector<RealmSummary>& summaries, const Look& look) {
    QImage image(480, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintTerritoryMap(painter, 480, geometry, summaries, look);
    return image;
}

TEST(TerritoryMapPainter, FillsWithTheDerivedColourOfTheCurrentLook) {
    const std::vector<RealmSummary> one = {summary("/home/ada/Music", 10)};
    const auto geometry = G::compute(one);
    // Away from the border and from the label at the centre.
    const QPoint probe(120, 120);
    for (const Look& look : {Look{AppPaletteTheme::woodland, Appearance::light},
                             Look{AppPaletteTheme::dusk, Appearance::dark}}) {
        const QImage image = paint(geometry, one, look);
        EXPECT_EQ(image.pixelColor(probe).rgb(), derivedColour(one[0].path, look).rgb());
        EXPECT_EQ(image.pixelColor(2, 240).alpha() > 0, true) << "the outline reaches the edge";
    }
    EXPECT_NE(derivedColour(one[0].path, {AppPaletteTheme::woodland, Appearance::light}).rgb(),
              derivedColour(one[0].path, {AppPaletteTheme::dusk, Appearance::dark}).rgb());
}

TEST(TerritoryMapPainter, OwnersNoLongerListedAreLeftBlank) {
    const auto geometry = G::compute(kThree);
    const std::vector<RealmSummary> remaining = {kThree[0]};
    const QImage image = paint(geometry, remaining, {});
    int blank = 0, drawn = 0;
    for (const auto& cell : geometry.partition) {
        const QPoint centre(cell.gridX * 10 + 5, cell.gridY * 10 + 5);
        if (cell.ownerID != kThree[0].path && image.pixelColor(centre).alpha() == 0) ++blank;
        if (cell.ownerID == kThree[0].path && image.pixelColor(centre).alpha() > 0) ++drawn;
    }
    EXPECT_GT(blank, 100);
    EXPECT_GT(drawn, 100);
    // Before any shapes arrive nothing is drawn at all.
    const QImage empty = paint(G::compute({}), kThree, {});
    for (int y = 0; y < empty.height(); y += 16)
        for (int x = 0; x < empty.width(); x += 16) ASSERT_EQ(empty.pixelColor(x, y).alpha(), 0);
}

// ---- The view ----

class TerritoryMapViewTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualExecutor> executor = std::make_shared<test::ManualExecutor>();

    void settle() {
        executor->runAll();
        test::drainEvents();
    }
};

TEST_F(TerritoryMapViewTest, ShapesAreComputedOnTheExecutorOncePerPathsAndSizes) {
    TerritoryMapView view(executor);
    view.setSummaries(kThree);
    EXPECT_TRUE(view.geometry().empty()) << "nothing is computed on the GUI thread";
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();
    EXPECT_EQ(view.geometry().key, G::partitionKey(kThree));

    auto renamed = kThree;
    renamed[1].displayName = "Inbox";
    view.setSummaries(renamed);
    EXPECT_EQ(executor->pendingCount(), 0u) << "a new name alone keeps the shapes";

    auto grown = kThree;
    grown[2].totalBytes = 80'000'000'000;
    view.setSummaries(grown);
    EXPECT_EQ(executor->pendingCount(), 1u);
    EXPECT_EQ(view.geometry().key, G::partitionKey(kThree)) << "old shapes until the new ones arrive";
    settle();
    EXPECT_EQ(view.geometry().key, G::partitionKey(grown));
}

TEST_F(TerritoryMapViewTest, AnOlderComputationFinishingLastIsDropped) {
    TerritoryMapView view(executor);
    view.setSummaries(kThree);
    const std::vector<RealmSummary> two = {kThree[0], kThree[1]};
    view.setSummaries(two);
    ASSERT_EQ(executor->pendingCount(), 2u);
    executor->runAt(1);
    test::drainEvents();
    EXPECT_EQ(view.geometry().key, G::partitionKey(two));
    executor->runAll();
    test::drainEvents();
    EXPECT_EQ(view.geometry().key, G::partitionKey(two));
}

// How many sampled cells of the square are painted in the widget's picture.
int paintedCells(TerritoryMapView& view) {
    const QImage image = view.grab().toImage();
    int painted = 0;
    for (int y = 5; y < 480; y += 40)
        for (int x = 5; x < 480; x += 40) painted += image.pixelColor(x, y).alpha() > 0;
    return painted;
}

TEST_F(TerritoryMapViewTest, ThePictureIsMadeOnTheExecutorAndNeverShowsARealmThatIsGone) {
    TerritoryMapView view(executor);
    view.resize(480, 480);
    view.show();
    view.setSummaries(kThree);
    settle();
    EXPECT_EQ(paintedCells(view), 0) << "the picture is not painted on the GUI thread";
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();
    EXPECT_TRUE(view.pictureIsCurrent());
    EXPECT_EQ(paintedCells(view), 144);
    EXPECT_EQ(executor->pendingCount(), 0u) << "a current picture is not made again";

    // A new name: the old picture stands in while the new one is made.
    auto renamed = kThree;
    renamed[0].displayName = "Photos";
    view.setSummaries(renamed);
    EXPECT_FALSE(view.pictureIsCurrent());
    EXPECT_EQ(paintedCells(view), 144);
    settle();
    EXPECT_TRUE(view.pictureIsCurrent());

    // A realm removed: its picture is not shown, not even while the next is made.
    view.setSummaries({renamed[0], renamed[2]});
    EXPECT_EQ(paintedCells(view), 0);
    for (int round = 0; round < 3 && !view.pictureIsCurrent(); ++round) {
        settle();
        view.grab();
    }
    EXPECT_TRUE(view.pictureIsCurrent());
    EXPECT_EQ(paintedCells(view), 144);
}

TEST_F(TerritoryMapViewTest, AClickChoosesTheRealmOwningTheCell) {
    TerritoryMapView view(executor);
    view.resize(600, 480);  // the square is centred: 60 to the left of it
    view.show();
    QSignalSpy chosen(&view, &TerritoryMapView::realmChosen);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 240));
    EXPECT_EQ(chosen.count(), 0) << "no shapes yet";

    view.setSummaries(kThree);
    settle();
    for (const RealmSummary& realm : kThree) {
        const auto cell = std::find_if(view.geometry().partition.begin(), view.geometry().partition.end(),
                                       [&](const tessik::TerritoryCell& c) { return c.ownerID == realm.path; });
        ASSERT_NE(cell, view.geometry().partition.end());
        chosen.clear();
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(60 + cell->gridX * 10 + 5, cell->gridY * 10 + 5));
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).toString().toStdString(), realm.path);
    }
    chosen.clear();
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, 240));
    EXPECT_EQ(chosen.count(), 0);
}

}  // namespace
}  // namespace varneth
