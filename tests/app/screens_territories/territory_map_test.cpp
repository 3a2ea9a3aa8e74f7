/*
 * Checks the territory map from its pure geometry up to the widget. The geometry tests cover the
 * partition key, seed weights, corner jitter, the choice of a main loop, the 48-by-48 cell
 * partition and how a click maps to a cell. The painter tests render into a transparent 480-pixel
 * image, 10 pixels a cell, and probe pixel colour and alpha. The label tests check placement
 * against the map's bounds and against each other, first with real realm sets, then with a fixed
 * 10-pixels-per-character measure. The view tests drive TerritoryMapView with a ManualExecutor, so
 * the test decides when background shape and picture work runs, and then drain events to deliver
 * the results.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>

#include "foundation/byte_format.h"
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

// Unlike the page tests' helper, a name can be given here, and the last path component is used
// only when it is empty.
RealmSummary summary(const std::string& path, int64_t bytes, const std::string& name = {}) {
    RealmSummary s;
    s.path = path;
    s.displayName = name.empty() ? path.substr(path.rfind('/') + 1) : name;
    s.totalBytes = bytes;
    return s;
}

// One large, one middling and one empty realm, so a zero-byte realm is covered too.
const std::vector<RealmSummary> kThree = {summary("/home/ada/Pictures", 40'000'000'000),
                                          summary("/home/ada/Downloads", 3'000'000'000),
                                          summary("/home/ada/Empty", 0)};

// ---- Geometry ----

TEST(TerritoryMapGeometry, KeyNamesPathsAndSizesOnly) {
    // The key is "path|bytes" for each summary, joined with "#" in list order, and an empty list
    // gives "". Display names and findings are left out, so renaming a realm or changing its
    // findings keeps the key, while a size change or a reorder changes it.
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

// Seeds keep the input order, with the path as id. The weight is sqrt(bytes + 2): 3,000,000,000
// bytes give sqrt(3,000,000,002), and 0 bytes give sqrt(2), so an empty realm still weighs more
// than zero.
TEST(TerritoryMapGeometry, WeightIsTheRootOfBytesPlusTwo) {
    const auto seeds = G::seeds(kThree);
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[0].id, "/home/ada/Pictures");
    EXPECT_DOUBLE_EQ(seeds[1].weight, std::sqrt(3'000'000'002.0));
    EXPECT_DOUBLE_EQ(seeds[2].weight, std::sqrt(2.0));
}

// Every corner of the 49-by-49 lattice, 0 to 48 inclusive, is jittered twice to show the result is
// deterministic. Offsets may exceed jitterRange only by 1e-12 of rounding.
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
    // Over 2000 of the 2401 corners must have distinct offsets.
    EXPECT_GT(offsets.size(), 2000u);
    // x and y are not interchangeable.
    EXPECT_NE(G::jitter({3, 4}).x - 3, G::jitter({4, 3}).x - 4);
}

TEST(TerritoryMapGeometry, MainLoopIsTheFirstUnlessALaterOneIsStrictlyLarger) {
    // The shoelace sum for big, (0,0) (3,0) (3,3) (0,3), is 0 + 9 + 9 + 0 = 18, so its signed area
    // is 9, and listing it in reverse gives -9.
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
        // mainLoop returns a pointer into the input, so the check compares addresses. This matters
        // when unit and unitElsewhere have equal area and only identity shows which one was kept.
        const auto* chosen = G::mainLoop(c.loops);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, &c.loops[c.expected]);
    }
    // With no loops there is nothing to point to, so null comes back. The centroid of the 3-by-3
    // square is its middle, (1.5, 1.5).
    EXPECT_EQ(G::mainLoop({}), nullptr);
    EXPECT_DOUBLE_EQ(G::signedArea(big), 9);
    EXPECT_DOUBLE_EQ(G::signedArea(bigReversed), -9);
    EXPECT_EQ(G::centroid(big), (GridPoint{1.5, 1.5}));
}

TEST(TerritoryMapGeometry, NoRealmsNoMap) {
    const auto geometry = G::compute({});
    EXPECT_TRUE(geometry.empty());
    EXPECT_TRUE(geometry.territories.empty());
    // An empty partition with no summaries resolves no click.
    EXPECT_FALSE(G::realmAt(geometry.partition, {}, 10, 10, 480));
}

TEST(TerritoryMapGeometry, OneRealmOwnsTheWholeSquare) {
    // One realm takes all 48 × 48 = 2304 cells and forms a single territory with a single ring.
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
        // Only the x extremes are checked against the edges, to within 0.3. Every y must stay
        // within jitterRange of the square.
        ASSERT_GE(p.y, -G::jitterRange);
        ASSERT_LE(p.y, 48 + G::jitterRange);
    }
    EXPECT_NEAR(minX, 0, 0.3);
    EXPECT_NEAR(maxX, 48, 0.3);
}

TEST(TerritoryMapGeometry, EveryRealmOwnsLandAndNeighboursShareTheirCorners) {
    // The zero-byte realm owns land like the others.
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
    // At side 480 each cell is 10 pixels, so (9.99, 10) lands in column 0 and row 1. Coordinates
    // outside the square are clamped to cells 0 through 47, and a side of zero or less has no
    // cells.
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
        // Only cells whose column is a multiple of 7 and whose row is a multiple of 5 are sampled.
        // Each one's pixel centre must resolve back to its owner's index in kThree.
        if (cell.gridX % 7 || cell.gridY % 5) continue;
        const double x = (cell.gridX + 0.5) * 10, y = (cell.gridY + 0.5) * 10;
        const auto index = G::realmAt(geometry.partition, kThree, x, y, 480);
        ASSERT_TRUE(index);
        EXPECT_EQ(kThree[*index].path, cell.ownerID);
    }
    // An owner no longer listed is chosen by no click.
    const std::vector<RealmSummary> onlyFirst = {kThree[0]};
    // With only the first realm listed, a click finds a realm exactly on that realm's cells. The
    // other cells give nothing, even though the partition still names their owners.
    for (const auto& cell : geometry.partition) {
        const auto index = G::realmAt(geometry.partition, onlyFirst, cell.gridX * 10 + 5, cell.gridY * 10 + 5, 480);
        EXPECT_EQ(index.has_value(), cell.ownerID == kThree[0].path);
    }
}

// ---- Painting ----

QColor derivedColour(const std::string& path, const Look& look) {
    // The colour comes from the realm's identity, built from its path, turned into a palette index
    // and looked up in the given look. The same path can therefore colour differently under
    // different looks.
    return look.color(PaletteColor(int(tessik::RealmIdentity(path).primary)));
}

QImage paint(const G::Geometry& geometry, const std::vector<RealmSummary>& summaries, const Look& look) {
    // The transparent fill means any pixel with alpha above zero was drawn by the painter.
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
    // The two derived colours must differ, or the loop above would not show the current look being
    // used.
    EXPECT_NE(derivedColour(one[0].path, {AppPaletteTheme::woodland, Appearance::light}).rgb(),
              derivedColour(one[0].path, {AppPaletteTheme::dusk, Appearance::dark}).rgb());
}

TEST(TerritoryMapPainter, OwnersNoLongerListedAreLeftBlank) {
    // The geometry still holds three owners, but only the first is listed.
    const auto geometry = G::compute(kThree);
    const std::vector<RealmSummary> remaining = {kThree[0]};
    const QImage image = paint(geometry, remaining, {});
    int blank = 0, drawn = 0;
    for (const auto& cell : geometry.partition) {
        const QPoint centre(cell.gridX * 10 + 5, cell.gridY * 10 + 5);
        // Cell centres are tallied: for unlisted owners they must be transparent, for the listed
        // owner drawn, and each tally must pass 100.
        if (cell.ownerID != kThree[0].path && image.pixelColor(centre).alpha() == 0) ++blank;
        if (cell.ownerID == kThree[0].path && image.pixelColor(centre).alpha() > 0) ++drawn;
    }
    EXPECT_GT(blank, 100);
    EXPECT_GT(drawn, 100);
    // Before any shapes arrive nothing is drawn at all.
    const QImage empty = paint(G::compute({}), kThree, {});
    // Empty shapes with all three realms listed draw nothing, sampled every 16 pixels.
    for (int y = 0; y < empty.height(); y += 16)
        for (int x = 0; x < empty.width(); x += 16) ASSERT_EQ(empty.pixelColor(x, y).alpha(), 0);
}

// ---- Labels ----

// Twenty realms from 0 bytes to half a terabyte, one with a 60-character name.
std::vector<RealmSummary> realms(size_t count) {
    const std::vector<RealmSummary> all = {
        summary("/home/ada/Pictures", 182'400'000'000),
        summary("/home/ada/Downloads", 1'510'000'000),
        summary("/home/ada/Music", 0),
        summary("/home/ada/Projects-moved", 96'100'000'000),
        summary("/home/ada/Quarterly reports and scanned receipts for the tax office 25", 41'700'000'000),
        summary("/home/ada/Videos", 310'000'000'000),
        summary("/home/ada/.cache", 12'900'000'000),
        summary("/srv/backups", 520'000'000'000),
        summary("/home/ada/Desktop", 1'200'000'000),
        summary("/home/ada/Games", 140'000'000'000),
        summary("/home/ada/Sync", 8'800'000'000),
        summary("/mnt/archive/Scans", 64'000'000'000),
        summary("/home/ada/Books", 2'100'000'000),
        summary("/home/ada/VMs", 220'000'000'000),
        summary("/home/ada/Podcasts", 17'500'000'000),
        summary("/home/ada/Fonts", 450'000'000),
        summary("/home/ada/Notes", 0),
        summary("/home/ada/Photos 2019 \u2013 Lisbon & Porto trip", 33'000'000'000),
        summary("/opt/android-sdk", 28'000'000'000),
        summary("/home/ada/Recordings", 4'700'000'000),
    };
    // The long-named entry always comes first, and the rest follow in order without it, so
    // realms(5) holds entries 4, 0, 1, 2 and 3.
    std::vector<RealmSummary> list = {all[4]};  // the long name is in every set
    for (size_t i = 0; list.size() < count; ++i)
        if (i != 4) list.push_back(all[i]);
    return list;
}

TEST(TerritoryMapLabels, NoLabelOverlapsAnotherOrLeavesTheMap) {
    // The long name is 60 bytes, all ASCII, so at the small sides it must be shortened.
    ASSERT_EQ(realms(20)[0].displayName.size(), 60u);
    for (size_t count : {size_t{1}, size_t{5}, size_t{20}}) {
        const auto list = realms(count);
        const auto geometry = G::compute(list);
        for (double side : {200.0, 400.0, 700.0}) {
            for (bool sizesRead : {true, false}) {
                SCOPED_TRACE(testing::Message() << count << " realms, side " << side << ", sizes " << sizesRead);
                // Each combination of realm count, side and whether sizes were read must yield one
                // label per realm. Every shown label lies inside the map and meets no other shown
                // label.
                const auto labels = territoryMapLabels(side, geometry, list, sizesRead);
                ASSERT_EQ(labels.size(), count) << "every territory has its label, shown or not";
                const QRectF map(0, 0, side, side);
                int shown = 0;
                for (size_t i = 0; i < labels.size(); ++i) {
                    const auto& a = labels[i].placed;
                    if (!a.shown) continue;
                    ++shown;
                    const QString whole = QString::fromStdString(list[labels[i].summary].displayName);
                    EXPECT_TRUE(map.contains(a.rect)) << whole.toStdString();
                    // A label counts as shortened exactly when its drawn name differs from the
                    // whole name. It then ends with U+2026, and what comes before that, trimmed,
                    // begins the whole name.
                    EXPECT_EQ(a.shortened, a.name != whole);
                    if (a.shortened) {
                        EXPECT_TRUE(a.name.endsWith(QChar(0x2026)));
                        EXPECT_TRUE(whole.startsWith(a.name.chopped(1).trimmed()));
                    }
                    for (size_t j = i + 1; j < labels.size(); ++j) {
                        if (!labels[j].placed.shown) continue;
                        EXPECT_FALSE(a.rect.intersects(labels[j].placed.rect))
                            << whole.toStdString() << " on " << list[labels[j].summary].displayName;
                    }
                }
                EXPECT_GE(shown, 1);
                if (count == 1) {
                    // With a single realm, the figure line is shown exactly when sizes were read.
                    EXPECT_EQ(labels[0].placed.figureShown, sizesRead);
                }
            }
        }
    }
}

// Texts measured as 10 pixels per character, lines 10 high.
TerritoryMapLabels::Measure fixedMeasure() {
    // Widths are predictable: "Music" measures 50 pixels, and figures measure the same way. A halo
    // of 0 adds no margin around the measured text.
    TerritoryMapLabels::Measure m;
    m.nameWidth = [](const QString& s) { return 10.0 * s.size(); };
    m.figureWidth = m.nameWidth;
    m.nameHeight = 10;
    m.figureHeight = 10;
    m.halo = 0;
    return m;
}

TEST(TerritoryMapLabels, ALabelThatMeetsAnotherShortensMovesDropsItsFigureOrIsLeftOut) {
    namespace L = TerritoryMapLabels;
    // The area ranks requests, larger first. The default width of 400 is wider than the 200-pixel
    // map, so the territory limits nothing. places lists other anchors a label may move to.
    auto request = [](QPointF anchor, double area, const char* name, const char* figure, double width = 400,
                      std::vector<QPointF> places = {}) {
        L::Request r;
        r.anchor = anchor;
        r.area = area;
        r.name = QString::fromUtf8(name);
        r.figure = QString::fromUtf8(figure);
        r.territoryWidth = width;
        r.places = std::move(places);
        return r;
    };
    const QRectF map(0, 0, 200, 200);
    struct Case {
        const char* what;
        std::vector<L::Request> requests;
        // Per request: shown, the name drawn, the figure shown.
        std::vector<std::tuple<bool, QString, bool>> expected;
    };
    // e is the single ellipsis character that shortened names end with.
    const QString e(QChar(0x2026));
    // In the first case 26 letters measure 260 pixels, so 19 letters plus the ellipsis fill the
    // 200-pixel map exactly. In the second, "Downloads" in a 60-pixel territory becomes five
    // letters plus the ellipsis, also 60 pixels.
    const std::vector<Case> cases = {
        {"a name wider than the map is shortened to it, and kept inside",
         {request({20, 100}, 1, "abcdefghijklmnopqrstuvwxyz", "1 GB")},
         {{true, "abcdefghijklmnopqrs" + e, true}}},
        {"a name wider than its territory is shortened to the territory when it meets a neighbour",
         {request({40, 100}, 2, "Big", "9 GB"), request({100, 100}, 1, "Downloads", "1 GB", 60)},
         {{true, "Big", true}, {true, "Downl" + e, true}}},
        {"the smaller label moves to another place inside its territory",
         {request({100, 100}, 2, "Downloads", "1 GB"),
          request({100, 100}, 1, "Music", "0 KB", 400, {{100, 105}, {100, 160}})},
         {{true, "Downloads", true}, {true, "Music", true}}},
        {"with no place free the figure line goes before the name",
         {request({100, 90}, 2, "Downloads", "1 GB"), request({100, 110}, 1, "Music", "0 KB", 400)},
         {{true, "Downloads", true}, {true, "Music", false}}},
        {"with no room at all the smaller label is left out",
         {request({100, 100}, 2, "Downloads", "1 GB"), request({100, 100}, 1, "Music", "0 KB", 400)},
         {{true, "Downloads", true}, {false, "", false}}},
        {"larger territories are placed first, whatever the order",
         {request({100, 100}, 1, "Music", "0 KB"), request({100, 100}, 2, "Downloads", "1 GB")},
         {{false, "", false}, {true, "Downloads", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The results come back in request order, not in placement order: in the last case the
        // first request is the one left out.
        const auto placed = L::place(c.requests, fixedMeasure(), map);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            const auto& [shown, name, figure] = c.expected[i];
            EXPECT_EQ(placed[i].shown, shown) << i;
            if (!shown) continue;
            EXPECT_EQ(placed[i].name, name) << i;
            EXPECT_EQ(placed[i].figureShown, figure) << i;
            EXPECT_TRUE(map.contains(placed[i].rect)) << i;
            for (size_t j = 0; j < i; ++j) {
                if (placed[j].shown) {
                    EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect)) << i << " on " << j;
                }
            }
        }
    }
    // 25 pixels hold one letter and the ellipsis, 20 pixels, but not two letters, 30. That is
    // below the three-character floor, so the result is empty.
    EXPECT_EQ(L::shorten(QStringLiteral("Photos"), 25, fixedMeasure().nameWidth), QString())
        << "fewer than three characters before the ellipsis say nothing";
}

// ---- The view ----

class TerritoryMapViewTest : public ::testing::Test {
protected:
    // Queued work runs only when the test calls for it. settle runs everything queued, then drains
    // events so the results posted back reach the view.
    std::shared_ptr<test::ManualExecutor> executor = std::make_shared<test::ManualExecutor>();

    void settle() {
        executor->runAll();
        test::drainEvents();
    }
};

TEST_F(TerritoryMapViewTest, ShapesAreComputedOnTheExecutorOncePerPathsAndSizes) {
    // The first summaries queue exactly one shape computation and leave the geometry empty until
    // it runs.
    TerritoryMapView view(executor);
    view.setSummaries(kThree);
    EXPECT_TRUE(view.geometry().empty()) << "nothing is computed on the GUI thread";
    EXPECT_EQ(executor->pendingCount(), 1u);
    settle();
    EXPECT_EQ(view.geometry().key, G::partitionKey(kThree));

    auto renamed = kThree;
    renamed[1].displayName = "Inbox";
    view.setSummaries(renamed);
    // Renaming keeps the partition key, so nothing is queued.
    EXPECT_EQ(executor->pendingCount(), 0u) << "a new name alone keeps the shapes";

    auto grown = kThree;
    grown[2].totalBytes = 80'000'000'000;
    view.setSummaries(grown);
    // A new size changes the key, so one task is queued and the old shapes stay until it runs.
    EXPECT_EQ(executor->pendingCount(), 1u);
    EXPECT_EQ(view.geometry().key, G::partitionKey(kThree)) << "old shapes until the new ones arrive";
    settle();
    EXPECT_EQ(view.geometry().key, G::partitionKey(grown));
}

TEST_F(TerritoryMapViewTest, AnOlderComputationFinishingLastIsDropped) {
    // Two computations are queued, one for kThree and one for two. The second is run first, and
    // the older one then finishes last without replacing the newer shapes.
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
    // 12 × 12 = 144 points are sampled, at 5, 45, … 445 in each direction, all inside a 480-pixel
    // square. A fully painted map gives 144 and an empty one 0.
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
    // The first settle brings only the shapes; the picture is queued as a separate task, so
    // nothing is painted yet.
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
    // After a rename the old picture is still drawn in full until the new one arrives.
    EXPECT_EQ(paintedCells(view), 144);
    settle();
    EXPECT_TRUE(view.pictureIsCurrent());

    // A realm removed: its picture is not shown, not even while the next is made.
    view.setSummaries({renamed[0], renamed[2]});
    // Removing a realm hides the old picture at once.
    EXPECT_EQ(paintedCells(view), 0);
    // New shapes and then a new picture arrive in separate steps, so up to three rounds of running
    // queued work and repainting are allowed.
    for (int round = 0; round < 3 && !view.pictureIsCurrent(); ++round) {
        settle();
        view.grab();
    }
    EXPECT_TRUE(view.pictureIsCurrent());
    EXPECT_EQ(paintedCells(view), 144);
}

TEST_F(TerritoryMapViewTest, AClickChoosesTheRealmOwningTheCell) {
    TerritoryMapView view(executor);
    // A 480-pixel square centred in a 600-wide view leaves 60 pixels on the left, so a cell's
    // centre is at x = 60 + gridX × 10 + 5.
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
        // The signal's first argument carries the realm's path.
        EXPECT_EQ(chosen.at(0).at(0).toString().toStdString(), realm.path);
    }
    chosen.clear();
    // A right click on the map chooses nothing.
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, 240));
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(TerritoryMapViewTest, ARealmWhoseLabelIsLeftOutIsStillNamed) {
    TerritoryMapView view(executor);
    // Twenty realms on a 200-pixel map leave some label out.
    view.resize(200, 200);
    view.show();
    const auto list = realms(20);
    view.setSummaries(list);
    settle();
    const auto labels = territoryMapLabels(200, view.geometry(), list);
    const auto left = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return !l.placed.shown; });
    ASSERT_NE(left, labels.end()) << "twenty realms do not all fit 200 pixels";
    const RealmSummary& realm = list[left->summary];
    const auto cell = std::find_if(view.geometry().partition.begin(), view.geometry().partition.end(),
                                   [&](const tessik::TerritoryCell& c) { return c.ownerID == realm.path; });
    ASSERT_NE(cell, view.geometry().partition.end());
    // Each cell here is 200 / resolution pixels wide, and the probe is the centre of one the realm
    // owns.
    const double size = 200.0 / G::resolution;
    const QPointF inside((cell->gridX + 0.5) * size, (cell->gridY + 0.5) * size);
    // The tooltip names the realm with its formatted size and " mapped", and the accessible
    // description names it too.
    EXPECT_EQ(view.toolTipAt(inside).toStdString(),
              realm.displayName + ", " + tessik::ByteFormat::string(realm.totalBytes) + " mapped");
    EXPECT_TRUE(view.accessibleDescription().contains(QString::fromStdString(realm.displayName)))
        << view.accessibleDescription().toStdString();
    EXPECT_EQ(view.accessibleName(), "Territory map");

    // Large enough for every label, nothing is left unnamed.
    view.setSummaries(realms(1));
    view.resize(600, 600);
    settle();
    EXPECT_EQ(view.accessibleDescription(), QString());
}

}  // namespace
}  // namespace varneth
