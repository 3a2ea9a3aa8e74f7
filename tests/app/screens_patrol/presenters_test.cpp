/*
 * Tests for the patrol page presenter's pure functions, plus the realm figure counter they rely
 * on. They cover shared texts, which sections show, the header and its controls, banners, metric
 * tiles, the heavy-items card, the first-patrol callout and trust bar, and the what-changed card.
 * Each test fills a plain input struct, calls one free function and compares the returned strings,
 * symbols, colours and flags with literal expectations. No state is shared between tests. The
 * helpers planOf, item and items only build inputs.
 */
#include <gtest/gtest.h>

#include <limits>

#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_figures.h"
#include "snapshots/scan_snapshot.h"

// Lets gtest print a QString that fails a comparison as quoted UTF-8 text, not as raw object
// bytes. It sits outside the namespaces so that lookup finds it for QString arguments.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

namespace P = PatrolPresenter;
using tessik::FileUrl;
using Change = tessik::SnapshotDelta::Change;

// Negative figures use this Unicode minus sign, never an ASCII hyphen. Expected strings are built
// as minus + magnitude so the two can't be confused.
const QString minus = QStringLiteral("\u2212");

// ---- Texts shared by the sections ----

TEST(PatrolTexts, SignedBytes) {
    struct Case {
        int64_t change;
        QString expected;
    };
    // Figures use 1000-based units and round small amounts up to a whole kilobyte. So 1 byte reads
    // +1 KB and -999 reads −1 KB. 1,500,000 reads 1.5 MB, and zero carries no sign at all. The
    // 64-bit extremes check that grouping and the GB unit hold at the top of the range without
    // overflow.
    const Case cases[] = {
        {0, QStringLiteral("0 KB")},
        {1, QStringLiteral("+1 KB")},
        {1'500'000, QStringLiteral("+1.5 MB")},
        {-1'500'000, minus + QStringLiteral("1.5 MB")},
        {-999, minus + QStringLiteral("1 KB")},
        {std::numeric_limits<int64_t>::max(), QStringLiteral("+9,223,372,036.85 GB")},
        // The most negative count has no positive twin in 64 bits.
        {std::numeric_limits<int64_t>::min(), minus + QStringLiteral("9,223,372,036.85 GB")},
    };
    // Streaming the raw change identifies which row of the table failed.
    for (const Case& c : cases) EXPECT_EQ(P::signedBytes(c.change), c.expected) << c.change;
    // A separate check that a negative figure never contains an ASCII hyphen anywhere, whatever
    // its magnitude.
    EXPECT_FALSE(P::signedBytes(-5000).contains(QLatin1Char('-')));
}

TEST(PatrolTexts, PatrolDateIsTheEnglishMediumFormWithTime) {
    // 2026-12-14 15:15:00 UTC; the tests run with TZ=UTC.
    const tessik::Date date = tessik::Date::fromUnix(1797261300);
    // Expected form: abbreviated month, day, year, then a 12-hour time with AM/PM after the word
    // "at".
    EXPECT_EQ(P::patrolDate(date), QStringLiteral("Dec 14, 2026 at 3:15 PM"));
    // Midnight shows as 12:00 AM, not 0:00, which confirms the 12-hour clock.
    EXPECT_EQ(P::patrolDate(tessik::Date::fromUnix(1797206400)), QStringLiteral("Dec 14, 2026 at 12:00 AM"));
}

TEST(PatrolTexts, RealmName) {
    // An absent root and a default-built, empty URL both fall back to the same generic label.
    EXPECT_EQ(P::realmName(std::nullopt), QStringLiteral("Selected location"));
    EXPECT_EQ(P::realmName(FileUrl()), QStringLiteral("Selected location"));
    // The name is the last path component of the root.
    EXPECT_EQ(P::realmName(FileUrl::fromPath("/home/ada/Pictures", true)), QStringLiteral("Pictures"));
    // Markup-like characters come back unchanged, so any escaping is left to whatever displays the
    // name.
    EXPECT_EQ(P::realmName(FileUrl::fromPath("/home/ada/<b>Tom & Jerry")), QStringLiteral("<b>Tom & Jerry"));
}

// ---- Sections of the column ----

TEST(PatrolSections, EachStateShowsItsSections) {
    struct Case {
        const char* name;
        P::SectionsInput input;
        bool intro, metrics, evidence, callout, whatChanged;
    };
    // Going by the case names, the three flags read as: has a snapshot, has an earlier snapshot,
    // is loading. Loading wins over both snapshot flags and leaves only the metrics row. A single
    // snapshot adds evidence and the first-patrol callout. Two snapshots swap the callout for
    // what-changed.
    const Case cases[] = {
        {"never patrolled", {false, false, false}, true, false, false, false, false},
        {"loading without snapshot", {false, false, true}, false, true, false, false, false},
        {"loading with snapshot", {true, true, true}, false, true, false, false, false},
        {"one patrol", {true, false, false}, false, true, true, true, false},
        {"two patrols", {true, true, false}, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        const P::Sections s = P::sections(c.input);
        // Each field is checked separately, with the case name attached, so a failure names both
        // the state and the section.
        EXPECT_EQ(s.firstMapIntro, c.intro) << c.name;
        EXPECT_EQ(s.metricsRow, c.metrics) << c.name;
        EXPECT_EQ(s.evidence, c.evidence) << c.name;
        EXPECT_EQ(s.firstPatrolCallout, c.callout) << c.name;
        EXPECT_EQ(s.whatChanged, c.whatChanged) << c.name;
    }
}

TEST(PatrolSections, AutomationsNeedAGrantOfExactlyTheActivePath) {
    // Builds a grant with a fresh random id so grants with equal paths can still be told apart by
    // id.
    auto grant = [](const char* path) {
        tessik::Grant g;
        g.id = tessik::Uuid::random();
        g.path = path;
        return g;
    };
    // The second and third entries name the same folder, one written with a dot segment and a
    // trailing slash. This shows that paths are standardised before comparing.
    const std::vector<tessik::Grant> grants = {grant("/home/ada/Music"), grant("/home/ada/./Pictures/"),
                                               grant("/home/ada/Pictures")};
    const auto found = P::activeRealmGrant(FileUrl::fromPath("/home/ada/Pictures", true), grants);
    ASSERT_TRUE(found);
    // grants[1] wins over grants[2] even though grants[2] matches the text exactly. Once
    // standardised both are equal, and the earlier one in the vector is returned.
    EXPECT_EQ(found->id, grants[1].id) << "the first in stored order, compared standardised";
    // A folder inside a granted one is covered but not granted itself.
    EXPECT_FALSE(P::activeRealmGrant(FileUrl::fromPath("/home/ada/Music/Live"), grants));
    // With no active root there is nothing to match, whatever grants exist.
    EXPECT_FALSE(P::activeRealmGrant(std::nullopt, grants));
    // An empty grant list always gives no match.
    EXPECT_FALSE(P::activeRealmGrant(FileUrl::fromPath("/home/ada/Pictures"), {}));
}

// ---- Header ----

TEST(PatrolHeader, TitleLinesAndPatrolButtonFollowTheBaseline) {
    // Only the active root is set; every other input stays default, which means no capture date,
    // not patrolling and no progress.
    P::HeaderInput input;
    input.activeRoot = FileUrl::fromPath("/home/ada/Pictures", true);
    P::Header h = P::header(input);
    EXPECT_EQ(h.eyebrow, QStringLiteral("THE REALM OF"));
    EXPECT_EQ(h.realmName, QStringLiteral("Pictures"));
    // With no capture date the header reports that there is no baseline and offers the
    // first-mapping title.
    EXPECT_EQ(h.lastPatrolled, QStringLiteral("No baseline yet"));
    EXPECT_EQ(h.patrolTitle, QStringLiteral("Map this realm"));
    EXPECT_EQ(h.shieldAccessibleName, QStringLiteral("Customise this realm's shield"));

    // Adding a capture date alone switches the header to the "last patrolled" line and the
    // repeat-patrol title and symbol. The date is formatted as patrolDate does it.
    input.latestCapturedAt = tessik::Date::fromUnix(1797261300);
    h = P::header(input);
    EXPECT_EQ(h.lastPatrolled, QStringLiteral("Last patrolled Dec 14, 2026 at 3:15 PM"));
    EXPECT_EQ(h.patrolTitle, QStringLiteral("Patrol again"));
    EXPECT_EQ(h.patrolSymbol, Symbol::figureHiking);
}

TEST(PatrolHeader, ControlsForEachPatrolState) {
    const FileUrl pictures = FileUrl::fromPath("/home/ada/Pictures", true);
    const FileUrl picturesUnmarked = FileUrl::fromPath("/home/ada/Pictures");
    const FileUrl downloads = FileUrl::fromPath("/home/ada/Downloads", true);
    using C = P::PatrolControls;
    struct Case {
        const char* name;
        std::optional<FileUrl> active;
        bool patrolling;
        std::optional<FileUrl> patrolled;
        C expected;
    };
    // The table's rule: when not patrolling the controls are idle, even if a stale patrolled root
    // is left over. When patrolling, roots that are equal after standardising, the folder mark
    // ignored, give patrollingHere, and two absent roots count as equal. A named patrolled root
    // that differs from the active one, or has no active one, gives patrollingElsewhere. An active
    // root with no patrolled root named gives idle.
    const Case cases[] = {
        {"idle", pictures, false, std::nullopt, C::idle},
        {"this realm", pictures, true, pictures, C::patrollingHere},
        {"this realm without the folder mark", pictures, true, picturesUnmarked, C::patrollingHere},
        {"another realm", pictures, true, downloads, C::patrollingElsewhere},
        {"patrolling with no realm named", pictures, true, std::nullopt, C::idle},
        {"no active realm, no realm named", std::nullopt, true, std::nullopt, C::patrollingHere},
        {"no active realm, another realm", std::nullopt, true, downloads, C::patrollingElsewhere},
        {"stale patrolled realm while idle", pictures, false, downloads, C::idle},
    };
    for (const Case& c : cases) {
        P::HeaderInput input;
        input.activeRoot = c.active;
        input.isPatrolling = c.patrolling;
        input.patrollingRoot = c.patrolled;
        // Only the controls field is compared; the other header texts are covered by the tests
        // around this one.
        EXPECT_EQ(P::header(input).controls, c.expected) << c.name;
    }
}

TEST(PatrolHeader, PatrollingHereShowsProgressOnlyAfterTheFirstReport) {
    P::HeaderInput input;
    input.activeRoot = FileUrl::fromPath("/r/Pictures", true);
    input.isPatrolling = true;
    // Same root on both sides, so the state is patrollingHere.
    input.patrollingRoot = input.activeRoot;
    P::Header h = P::header(input);
    EXPECT_EQ(h.patrollingText, QStringLiteral("Patrolling\u2026"));
    // Before any progress report there is no progress line at all, not a line showing zero.
    EXPECT_FALSE(h.progressLine);
    EXPECT_EQ(h.stopTitle, QStringLiteral("Stop patrol"));
    // The progress holds a count of paths checked and the current relative path. The count is
    // shown grouped with commas, then a middle dot, then the path.
    input.progress = tessik::PatrolProgress{12345, "Trips/Lisbon"};
    h = P::header(input);
    ASSERT_TRUE(h.progressLine);
    EXPECT_EQ(*h.progressLine, QStringLiteral("12,345 paths checked so far \u00B7 Trips/Lisbon"));
}

TEST(PatrolHeader, PatrollingElsewhereNamesTheOtherRealmAndHoldsTheButton) {
    P::HeaderInput input;
    input.activeRoot = FileUrl::fromPath("/r/Pictures", true);
    input.isPatrolling = true;
    input.patrollingRoot = FileUrl::fromPath("/r/Downloads", true);
    P::Header h = P::header(input);
    // The other realm is named by its last component. With no progress yet the count shows as 0
    // rather than being left out.
    EXPECT_EQ(h.elsewhereText, QStringLiteral("The Kobbin is off patrolling Downloads \u2014 0 paths so far."));
    // Only one patrol runs at a time, so the patrol button is disabled and the help text names the
    // realm being patrolled.
    EXPECT_FALSE(h.patrolEnabled);
    EXPECT_EQ(h.patrolHelp, QStringLiteral("One patrol at a time \u2014 the Kobbin finishes Downloads first."));
    // With every other input at its default, the elsewhere state alone is enough to hide the link.
    EXPECT_FALSE(h.enableTrashLinkShown) << "no link while another realm is patrolled";
    // Once progress arrives, the elsewhere sentence takes its grouped count: 4821 becomes 4,821.
    // The path in the progress is not shown here.
    input.progress = tessik::PatrolProgress{4821, "x"};
    EXPECT_EQ(P::header(input).elsewhereText,
              QStringLiteral("The Kobbin is off patrolling Downloads \u2014 4,821 paths so far."));
}

TEST(PatrolHeader, ReviewOnlyHoldsOrganiseAndOffersTheLink) {
    P::HeaderInput input;
    input.activeRoot = FileUrl::fromPath("/r/Pictures", true);
    struct Case {
        bool reviewOnly;
        bool organiseEnabled;
        bool link;
        const char* help;
    };
    // Review Only disables organising, switches the help text to explain why, and shows the link
    // to enable Trash actions. With it off, organising is enabled and the link is hidden. The
    // patrol button stays enabled either way.
    const Case cases[] = {
        {true, false, true,
         "Gathers loose files in this realm into folders by kind. Needs Trash actions enabled first \u2014 it's a "
         "bulk move, so it gets the same trust bar."},
        {false, true, false,
         "Gathers loose files in this realm into folders by kind. Nothing is deleted, and one click puts it all "
         "back."},
    };
    for (const Case& c : cases) {
        // The same input is reused; only reviewOnly changes between the two cases, so any other
        // difference in the output comes from that flag.
        input.reviewOnly = c.reviewOnly;
        const P::Header h = P::header(input);
        EXPECT_EQ(h.controls, P::PatrolControls::idle);
        EXPECT_EQ(h.organiseTitle, QStringLiteral("Organise this realm"));
        EXPECT_EQ(h.organiseSymbol, Symbol::tray2Fill);
        EXPECT_EQ(h.organiseEnabled, c.organiseEnabled);
        EXPECT_EQ(h.organiseHelp, QString::fromUtf8(c.help));
        EXPECT_EQ(h.enableTrashLinkShown, c.link);
        EXPECT_TRUE(h.patrolEnabled);
        EXPECT_EQ(h.enableTrashTitle, QStringLiteral("Enable Trash actions\u2026"));
    }
}

// ---- Banners ----

tessik::OrganisePlan planOf(std::initializer_list<size_t> fileCounts) {
    // Each count becomes one category move holding that many default-built files. The rule-filing
    // banner counts files across all moves, so planOf({3, 4}) reads as 7 new arrivals.
    tessik::OrganisePlan plan;
    for (size_t count : fileCounts) {
        tessik::OrganisePlan::CategoryMove move;
        // Only the number of files matters to the banner, so default entries are enough.
        move.files.resize(count);
        plan.moves.push_back(move);
    }
    return plan;
}

// Every banner source is filled at once to pin their fixed order: coverage, error, rule filing,
// then the last action.
TEST(PatrolBanners, AllFourInTheirOrderWithTheirLooks) {
    P::BannersInput input;
    input.hasLatestSnapshot = true;
    input.issueCount = 2;
    // Two issues plus an incomplete scan give the counted sentence, with the plural "areas were".
    input.isComplete = false;
    input.errorMessage = QStringLiteral("It broke.");
    input.pendingRuleFilingPlan = planOf({3, 4});
    input.lastActionMessage = QStringLiteral("Moved 1 item to the Trash.");
    input.lastActionRun = ActionRun::trash;
    input.hasTrashOperation = true;
    const auto list = P::banners(input);
    // Exactly one banner per source; none are merged or dropped when all four are present.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, P::BannerKind::coverage);
    EXPECT_EQ(list[0].message, QStringLiteral("The Kobbin couldn't see everything: 2 areas were off-limits. What's "
                                              "shown covers only the parts it could reach."));
    EXPECT_EQ(list[0].color, PaletteColor::yellow);
    EXPECT_EQ(list[0].symbol, Symbol::eyeTrianglebadgeExclamationmark);
    EXPECT_EQ(list[0].action, P::BannerAction::none);
    EXPECT_EQ(list[1].kind, P::BannerKind::error);
    EXPECT_EQ(list[1].message, QStringLiteral("It broke."));
    EXPECT_EQ(list[1].color, PaletteColor::red);
    EXPECT_EQ(list[1].symbol, Symbol::exclamationmarkTriangleFill);
    EXPECT_EQ(list[1].action, P::BannerAction::none);
    EXPECT_EQ(list[2].kind, P::BannerKind::ruleFiling);
    // 3 + 4 files across the two moves give 7.
    EXPECT_EQ(list[2].message, QStringLiteral("The Kobbin can file 7 new arrivals under your rules."));
    EXPECT_EQ(list[2].color, PaletteColor::fernDark);
    EXPECT_EQ(list[2].symbol, Symbol::scrollFill);
    EXPECT_EQ(list[2].actionLabel, QStringLiteral("File them"));
    EXPECT_EQ(list[2].action, P::BannerAction::applyRuleFiling);
    EXPECT_EQ(list[3].kind, P::BannerKind::lastAction);
    EXPECT_EQ(list[3].color, PaletteColor::blue);
    EXPECT_EQ(list[3].symbol, Symbol::checkmarkCircleFill);
    EXPECT_EQ(list[3].actionLabel, QStringLiteral("Undo"));
    // The last action was a trash run and its record is held, so the button undoes the trash with
    // the plain "Undo" label.
    EXPECT_EQ(list[3].action, P::BannerAction::undoTrash);
}

TEST(PatrolBanners, CoverageFollowsTheLatestSnapshot) {
    struct Case {
        bool hasSnapshot;
        int64_t issues;
        bool complete;
        std::optional<QString> note;
    };
    // No snapshot means no coverage banner, even for an incomplete scan with issues. A complete
    // scan with no issues also gives none. Any issue count above zero gives the counted sentence,
    // even when the scan reports complete, with "1 area was" in the singular. Zero issues on an
    // incomplete scan give the uncounted sentence.
    const Case cases[] = {
        {true, 0, true, std::nullopt},
        {false, 3, false, std::nullopt},
        {true, 1, true,
         QStringLiteral("The Kobbin couldn't see everything: 1 area was off-limits. What's shown covers only the "
                        "parts it could reach.")},
        {true, 0, false,
         QStringLiteral("The Kobbin couldn't see everything this time. What's shown covers only the parts it could "
                        "reach.")},
    };
    for (const Case& c : cases) {
        P::BannersInput input;
        input.hasLatestSnapshot = c.hasSnapshot;
        input.issueCount = c.issues;
        input.isComplete = c.complete;
        const auto list = P::banners(input);
        // Rows without a note must produce no banner at all, because no other source is set.
        ASSERT_EQ(list.size(), c.note ? 1u : 0u) << c.issues;
        if (c.note) {
            EXPECT_EQ(list[0].message, *c.note);
        }
    }
}

TEST(PatrolBanners, LastActionButtonIsTheUndoOfTheRunTheMessageReports) {
    // The run the message reports chooses the button, while its record is
    // held; the records of other runs never ride on it.
    struct Case {
        ActionRun run;
        bool trash, stash, organise;
        P::BannerAction action;
        const char* label;
    };
    // A trash undo is labelled "Undo"; stash and organise undos are labelled "Put everything
    // back". When no undo applies the action is none and the label falls back to "Undo". The
    // fourth row shows that an organise undo needs only its own record.
    const Case cases[] = {
        {ActionRun::trash, true, true, true, P::BannerAction::undoTrash, "Undo"},
        {ActionRun::stash, true, true, true, P::BannerAction::undoStash, "Put everything back"},
        {ActionRun::organise, true, true, true, P::BannerAction::undoOrganise, "Put everything back"},
        {ActionRun::organise, false, false, true, P::BannerAction::undoOrganise, "Put everything back"},
        // A patrol's message, with every run on record: no undo beside it.
        {ActionRun::none, true, true, true, P::BannerAction::none, "Undo"},
        // A message of a run whose record is gone (all put back).
        {ActionRun::trash, false, true, true, P::BannerAction::none, "Undo"},
        {ActionRun::stash, true, false, true, P::BannerAction::none, "Undo"},
        {ActionRun::organise, true, true, false, P::BannerAction::none, "Undo"},
        {ActionRun::none, false, false, false, P::BannerAction::none, "Undo"},
    };
    for (const Case& c : cases) {
        P::BannersInput input;
        // A message is needed for the last-action banner to exist at all; its text plays no part
        // in choosing the button.
        input.lastActionMessage = QStringLiteral("Done.");
        input.lastActionRun = c.run;
        input.hasTrashOperation = c.trash;
        input.hasStashOperation = c.stash;
        input.hasOrganiseOperation = c.organise;
        const auto list = P::banners(input);
        ASSERT_EQ(list.size(), 1u);
        // The run is cast to int so gtest can print it in the failure message.
        EXPECT_EQ(list[0].action, c.action) << int(c.run);
        EXPECT_EQ(list[0].actionLabel, QString::fromLatin1(c.label)) << int(c.run);
    }
    // Records alone, with no message, show no banner.
    P::BannersInput records;
    // Holding a record without any message still produces nothing; the message alone makes the
    // banner.
    records.hasTrashOperation = true;
    EXPECT_TRUE(P::banners(records).empty());
}

TEST(PatrolBanners, APutBackForAnotherFolderNamesIt) {
    P::BannersInput input;
    // The folder suffix goes on the label only; the message is left as it stands.
    input.lastActionMessage = QStringLiteral("Done. 4 files filed into 3 folders.");
    input.lastActionRun = ActionRun::organise;
    input.hasOrganiseOperation = true;
    // When the organise run's folder is not the active one, its name is added to the label.
    input.organiseFolderElsewhere = QStringLiteral("A");
    EXPECT_EQ(P::banners(input).back().actionLabel, QStringLiteral("Put everything back in A"));
    input.hasStashOperation = true;
    // Switching the run to stash shows that each run reads its own elsewhere folder; the organise
    // folder "A" does not leak into the stash label.
    input.lastActionRun = ActionRun::stash;
    input.stashFolderElsewhere = QStringLiteral("Desktop");
    EXPECT_EQ(P::banners(input).back().actionLabel, QStringLiteral("Put everything back in Desktop"));
    EXPECT_EQ(P::banners(input).back().action, P::BannerAction::undoStash);
    // Without a stash folder the label drops back to the plain form, even though the organise
    // folder is still set.
    input.stashFolderElsewhere.reset();
    EXPECT_EQ(P::banners(input).back().actionLabel, QStringLiteral("Put everything back"));
}

TEST(PatrolBanners, MessagesAreShownAsTheyStand) {
    P::BannersInput input;
    // Markup characters and a %1 placeholder come through unchanged: no escaping and no argument
    // substitution.
    input.errorMessage = QStringLiteral("<b>Tom & Jerry</b> %1");
    // An empty plan still gives a rule-filing banner, so the plan's presence, not its size,
    // decides. The count then reads 0.
    input.pendingRuleFilingPlan = planOf({});
    const auto list = P::banners(input);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].message, QStringLiteral("<b>Tom & Jerry</b> %1"));
    EXPECT_EQ(list[1].message, QStringLiteral("The Kobbin can file 0 new arrivals under your rules."));
}

// ---- Introduction and metrics ----

TEST(PatrolMetrics, IntroductionTexts) {
    // The intro takes no input and always returns fixed texts. The body is checked only at its
    // start and end, so the middle may change without breaking this test.
    const P::FirstMapIntro intro = P::firstMapIntro();
    EXPECT_EQ(intro.title, QStringLiteral("First, Varneth needs a map"));
    EXPECT_TRUE(intro.body.startsWith(QStringLiteral("The first patrol looks for what it can already tell you about "
                                                     "\u2014 duplicate downloads")));
    EXPECT_TRUE(intro.body.endsWith(QStringLiteral("so next time it can show you what changed.")));
    EXPECT_EQ(intro.note, QStringLiteral("Large disks can take a while. An interrupted patrol is discarded, never "
                                         "saved as a misleading snapshot."));
    EXPECT_EQ(intro.noteSymbol, Symbol::infoCircle);
}

TEST(PatrolMetrics, TilesForEachState) {
    struct Case {
        const char* name;
        P::MetricsInput input;
        QString mapped, since, sinceDetail, review;
    };
    // The second flag is the earlier-snapshot flag; when false, the middle tile shows "Baseline"
    // with its own detail, whatever the change. Bytes are formatted as signedBytes does it: 1000
    // gives 1 KB and -4000 gives −4 KB. The finding count is shown as a plain integer, 1234 with
    // no separator, unlike the grouped path counts in the header.
    const Case cases[] = {
        {"baseline", {false, false, 2'500'000, 0, 3}, QStringLiteral("2.5 MB"), QStringLiteral("Baseline"),
         QStringLiteral("comparison starts next time"), QStringLiteral("3")},
        {"no change", {false, true, 2'500'000, 0, 0}, QStringLiteral("2.5 MB"), QStringLiteral("0 KB"),
         QStringLiteral("net allocated change"), QStringLiteral("0")},
        {"loss", {false, true, 1000, -4000, 1234}, QStringLiteral("1 KB"), minus + QStringLiteral("4 KB"),
         QStringLiteral("net allocated change"), QStringLiteral("1234")},
        {"gain", {false, true, 0, 4000, 0}, QStringLiteral("0 KB"), QStringLiteral("+4 KB"),
         QStringLiteral("net allocated change"), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        const auto tiles = P::metrics(c.input);
        // The tiles always come in the order mapped, since last patrol, to review, each with a
        // fixed eyebrow, detail and colour.
        ASSERT_EQ(tiles.size(), 3u);
        EXPECT_EQ(tiles[0].eyebrow, QStringLiteral("MAPPED"));
        EXPECT_EQ(tiles[0].value, c.mapped) << c.name;
        EXPECT_EQ(tiles[0].detail, QStringLiteral("allocated in this realm"));
        EXPECT_EQ(tiles[0].color, PaletteColor::fern);
        EXPECT_EQ(tiles[1].eyebrow, QStringLiteral("SINCE LAST PATROL"));
        EXPECT_EQ(tiles[1].value, c.since) << c.name;
        EXPECT_EQ(tiles[1].detail, c.sinceDetail) << c.name;
        EXPECT_EQ(tiles[1].color, PaletteColor::blue);
        EXPECT_EQ(tiles[2].eyebrow, QStringLiteral("TO REVIEW"));
        EXPECT_EQ(tiles[2].value, c.review) << c.name << " (no grouping)";
        EXPECT_EQ(tiles[2].detail, QStringLiteral("evidence-backed findings"));
        EXPECT_EQ(tiles[2].color, PaletteColor::yellow);
        // Every loading flag is off in these cases, so no tile may show a loading state.
        for (const auto& tile : tiles) EXPECT_FALSE(tile.isLoading);
    }
    P::MetricsInput loading;
    // Loading history puts all three tiles, findings included, into the loading state.
    loading.isLoadingHistory = true;
    for (const auto& tile : P::metrics(loading)) EXPECT_TRUE(tile.isLoading) << tile.eyebrow.toStdString();
    // Byte figures still counted for a page that knows none show the loading
    // state, never an empty or zero figure. The findings are known.
    P::MetricsInput counting;
    // Still counting the byte figures makes only the two byte tiles load. The findings tile keeps
    // its known value of 7.
    counting.isCountingFigures = true;
    counting.hasPreviousSnapshot = true;
    counting.mappedBytes = 0;
    counting.findingCount = 7;
    const auto tiles = P::metrics(counting);
    EXPECT_TRUE(tiles[0].isLoading);
    EXPECT_TRUE(tiles[1].isLoading);
    // The detail line stays in place while the value is loading.
    EXPECT_EQ(tiles[1].detail, QStringLiteral("net allocated change"));
    EXPECT_FALSE(tiles[2].isLoading);
    EXPECT_EQ(tiles[2].value, QStringLiteral("7"));
    // Without an earlier snapshot the middle tile needs no count, so it shows "Baseline" even
    // while figures are being counted.
    counting.hasPreviousSnapshot = false;
    EXPECT_EQ(P::metrics(counting)[1].value, QStringLiteral("Baseline")) << "needs no count";
    EXPECT_FALSE(P::metrics(counting)[1].isLoading) << "needs no count";
}

TEST(PatrolMetrics, RemainingBytesNeverGoBelowZeroNorWrap) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t total;
        std::unordered_map<std::string, int64_t> removed;
        int64_t expected;
    };
    // The removed amounts are summed across every key, nested paths like "b/c" included, and taken
    // from the total: 5000 − 1000 − 1500 = 2500. The result is held at zero rather than going
    // negative (5000 − 6000 gives 0). Two maximum-size removals give 0 without the sum wrapping
    // around. The last row shows that subtraction near the top stays exact: max − 1.
    const Case cases[] = {
        {5000, {}, 5000},
        {5000, {{"a", 1000}, {"b/c", 1500}}, 2500},
        {5000, {{"a", 6000}}, 0},
        {5000, {{"a", max}, {"b", max}}, 0},
        {max, {{"a", 1}}, max - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(P::remainingBytes(c.total, c.removed), c.expected) << c.total;
}

TEST(PatrolMetrics, FiguresCountTopLevelItemsOnlyAndStopAtTheEnds) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    tessik::ScanSnapshot snapshot;
    std::vector<tessik::SnapshotEntry> entries;
    for (auto [path, bytes] : {std::pair<const char*, int64_t>{"a", 4000}, {"a/b", 3000}, {"a/b/c", 3000}, {"d", 500}})
        entries.emplace_back(path, bytes, std::nullopt, tessik::FileKind::other, false);
    snapshot.entries = tessik::SnapshotEntries(entries);
    const std::vector<tessik::SnapshotDelta> deltas = {
        {"a", Change::grown, 1000, 4000}, {"a/b", Change::new_, 0, 3000}, {"gone", Change::removed, 700, 0}};
    const auto figures = RealmFigures::count(snapshot, deltas);
    // Only top-level entries add to the total: a (4000) + d (500) = 4500. a/b and a/b/c are left
    // out.
    EXPECT_EQ(figures.total, 4500);
    // Net is current minus previous for each top-level delta: a gives +3000 and gone gives −700,
    // so 2300. The nested a/b delta is ignored.
    EXPECT_EQ(figures.net, 2300) << "below the top level counts for nothing";
    // No deltas give a net of zero.
    EXPECT_EQ(RealmFigures::count(snapshot, {}).net, 0);

    const std::vector<tessik::SnapshotDelta> huge = {{"x", Change::new_, 0, max}, {"y", Change::new_, 0, max}};
    // The net sum is held at the int64 limits rather than wrapping: two maximum gains give max,
    // two maximum losses give min.
    EXPECT_EQ(RealmFigures::count(snapshot, huge).net, max);
    const std::vector<tessik::SnapshotDelta> lost = {{"x", Change::removed, max, 0}, {"y", Change::removed, max, 0}};
    EXPECT_EQ(RealmFigures::count(snapshot, lost).net, std::numeric_limits<int64_t>::min());
}

// ---- Heavy items ----

tessik::HeavyItem item(const std::string& path, int64_t size, std::optional<int64_t> delta = std::nullopt,
                       std::optional<int64_t> days = std::nullopt, tessik::FileKind kind = tessik::FileKind::other) {
    // Both the id and the relative path are set to the given path, so lookups by either key find
    // the same item.
    tessik::HeavyItem h;
    h.id = path;
    h.relativePath = path;
    h.allocatedSize = size;
    h.byteDeltaSincePrevious = delta;
    h.daysUntouched = days;
    h.kind = kind;
    return h;
}

TEST(PatrolHeavyItems, ChangeLineRules) {
    struct Case {
        std::optional<int64_t> delta;
        std::optional<int64_t> days;
        bool baseline;
        QString expected;
    };
    // A nonzero delta always wins and gives "grew" or "shrank" with the signed figure, even for an
    // old item. With a zero delta, 90 or more untouched days give a month count consistent with
    // whole 30-day months rounded down: 90 and 119 give 3, 365 gives 12, 400 gives 13. Below 90
    // days, or with no day count, a zero delta reads as no change. A missing delta means "first
    // look" on a baseline, or the age line when old enough; with an earlier patrol it always means
    // new.
    const Case cases[] = {
        {2'000'000, std::nullopt, false, QStringLiteral("grew +2 MB since last patrol")},
        {-3000, std::nullopt, false, QStringLiteral("shrank ") + minus + QStringLiteral("3 KB since last patrol")},
        {2'000'000, 400, false, QStringLiteral("grew +2 MB since last patrol")},
        {0, 90, false, QStringLiteral("untouched for 3 months")},
        {0, 119, false, QStringLiteral("untouched for 3 months")},
        {0, 365, false, QStringLiteral("untouched for 12 months")},
        {std::nullopt, 119, true, QStringLiteral("untouched for 3 months")},
        {std::nullopt, 89, true, QStringLiteral("first look \u2014 no comparison yet")},
        {0, 89, false, QStringLiteral("no change since last patrol")},
        {0, std::nullopt, false, QStringLiteral("no change since last patrol")},
        // Not in the previous patrol at all (there was one): new, however old its date.
        {std::nullopt, std::nullopt, false, QStringLiteral("new since last patrol")},
        {std::nullopt, 400, false, QStringLiteral("new since last patrol")},
        {0, 400, false, QStringLiteral("untouched for 13 months")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::changeLine(item("x", 1, c.delta, c.days), c.baseline), c.expected)
            << (c.delta ? *c.delta : -1) << " " << (c.days ? *c.days : -1);
}

TEST(PatrolHeavyItems, KindSymbols) {
    using K = tessik::FileKind;
    // Several kinds share a symbol; screenshots and images both map to the photo symbol.
    const std::pair<K, Symbol> cases[] = {
        {K::screenshot, Symbol::photo},        {K::image, Symbol::photo},           {K::video, Symbol::film},
        {K::audio, Symbol::waveform},          {K::pdf, Symbol::docRichtext},      {K::archive, Symbol::docZipper},
        {K::installer, Symbol::shippingbox},   {K::document, Symbol::docText},     {K::application, Symbol::app},
        {K::folder, Symbol::folderFill},      {K::other, Symbol::doc},
    };
    // rawValue gives the failure message a printable form of the kind.
    for (const auto& [kind, symbol] : cases) EXPECT_EQ(P::kindSymbol(kind), symbol) << kind.rawValue();
}

// Builds count items named item0, item1 and so on, in strictly falling size order: items(3) gives
// 3000, 2000, 1000 bytes.
std::vector<tessik::HeavyItem> items(size_t count) {
    std::vector<tessik::HeavyItem> list;
    // 1000 * (count - i) never reaches zero, because i stays below count.
    for (size_t i = 0; i < count; ++i) list.push_back(item("item" + std::to_string(i), int64_t(1000 * (count - i))));
    return list;
}

TEST(PatrolHeavyItems, RowsLinkAndDividers) {
    struct Case {
        size_t count;
        bool expanded;
        size_t rows;
        std::optional<QString> link;
    };
    // Collapsed, at most five rows show. The "Show all N" link appears only when more than five
    // exist and the card is not expanded, and N is the full count. Expanding shows every row and
    // removes the link. An empty list gives no rows and no link.
    const Case cases[] = {
        {0, false, 0, std::nullopt},
        {5, false, 5, std::nullopt},
        {6, false, 5, QStringLiteral("Show all 6")},
        {6, true, 6, std::nullopt},
        {20, false, 5, QStringLiteral("Show all 20")},
        {20, true, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto list = items(c.count);
        const std::unordered_map<std::string, int64_t> removed;
        // No items are removed here, so every row is eligible.
        const P::HeavyItems card = P::heavyItems({&list, &removed, true, 0, c.expanded});
        ASSERT_EQ(card.rows.size(), c.rows) << c.count;
        EXPECT_EQ(card.showAllTitle, c.link) << c.count;
        for (size_t i = 0; i < card.rows.size(); ++i)
            EXPECT_EQ(card.rows[i].divider, i + 1 < card.rows.size()) << c.count << " row " << i;
    }
}

TEST(PatrolHeavyItems, MovedItemsLeaveTheListAndTheCount) {
    const auto list = items(7);
    // The removed keys are matched exactly, so "item" matches nothing while item0 and item3 drop
    // out. Seven items minus two leaves item1, item2, item4, item5 and item6.
    const std::unordered_map<std::string, int64_t> removed = {{"item0", 7000}, {"item3", 4000}, {"item", 1}};
    const P::HeavyItems card = P::heavyItems({&list, &removed, false, 12345, false});
    ASSERT_EQ(card.rows.size(), 5u);
    EXPECT_EQ(card.rows[0].path, QStringLiteral("item1"));
    // Removal keeps the original order, so the third row left is item4.
    EXPECT_EQ(card.rows[2].path, QStringLiteral("item4"));
    EXPECT_FALSE(card.showAllTitle) << "five left after two moved: no link";
    EXPECT_EQ(card.title, QStringLiteral("The big stuff"));
    EXPECT_EQ(card.subtitle, QStringLiteral("Findings need evidence to make this list. These are just your 12 KB "
                                            "biggest items, and what's changed about them since the last patrol."));
    // The third input is false and the items have no delta and no day count, which gives the
    // baseline first-look line.
    EXPECT_EQ(card.rows[0].changeLine, QStringLiteral("first look \u2014 no comparison yet"));
    // item1 from items(7) has 1000 * (7 − 1) = 6000 bytes, shown as 6 KB.
    EXPECT_EQ(card.rows[0].size, QStringLiteral("6 KB"));
    // While the realm's total is still counted the sentence names no figure
    // rather than a zero that is not true.
    const P::HeavyItems counting = P::heavyItems({&list, &removed, false, std::nullopt, false});
    EXPECT_EQ(counting.subtitle, QStringLiteral("Findings need evidence to make this list. These are just your "
                                                "biggest items, and what's changed about them since the last patrol."));
    EXPECT_EQ(counting.rows.size(), 5u);
    EXPECT_EQ(card.revealTitle, QStringLiteral("Reveal"));
}

// ---- Callout and trust bar ----

TEST(PatrolCallout, TrustBarStates) {
    // The flag passed in is Review Only: true gives the locked state with a button offering to
    // enable, false gives the red warning state with a button to go back.
    const P::TrustBar on = P::trustBar(true);
    EXPECT_EQ(on.label, QStringLiteral("Review Only is on"));
    EXPECT_EQ(on.symbol, Symbol::lockShieldFill);
    EXPECT_EQ(on.color, PaletteColor::fernDark);
    EXPECT_EQ(on.buttonTitle, QStringLiteral("Enable Trash actions\u2026"));
    EXPECT_TRUE(on.buttonAsksToEnable);
    const P::TrustBar off = P::trustBar(false);
    EXPECT_EQ(off.label, QStringLiteral("Trash actions enabled"));
    EXPECT_EQ(off.symbol, Symbol::exclamationmarkShieldFill);
    EXPECT_EQ(off.color, PaletteColor::red);
    EXPECT_EQ(off.buttonTitle, QStringLiteral("Return to Review Only"));
    EXPECT_FALSE(off.buttonAsksToEnable);
}

TEST(PatrolCallout, SummaryFollowsFindingsAndCoverage) {
    // One finding of 3,000,000 bytes, which the summary shows as 3 MB.
    std::vector<tessik::ReviewFinding> findings(1);
    findings[0].id = "oldInstaller:a.dmg";
    findings[0].url = FileUrl::fromPath("/r/a.dmg");
    findings[0].allocatedSize = 3'000'000;
    const std::vector<tessik::ReviewFinding> none;
    struct Case {
        const std::vector<tessik::ReviewFinding>* findings;
        bool hasSnapshot;
        int64_t issues;
        bool complete;
        const char* expected;
    };
    // With no findings, a snapshot that has issues and is incomplete gives the "not enough to
    // judge" sentence. Without a snapshot, coverage is ignored and the plain "nothing to reclaim"
    // sentence is used. Findings replace that sentence with the total size found.
    const Case cases[] = {
        {&none, true, 0, true,
         "The Kobbin didn't find anything to reclaim today. You don't need to organise anything."},
        {&none, true, 2, false, "The Kobbin mapped what it was allowed to see \u2014 not enough to judge yet."},
        {&none, false, 2, false,
         "The Kobbin didn't find anything to reclaim today. You don't need to organise anything."},
        {&findings, true, 0, true, "The Kobbin found 3 MB you can take back today. You don't need to organise anything."},
    };
    for (const Case& c : cases) {
        const P::FirstPatrolCallout callout =
            P::firstPatrolCallout({c.findings, c.hasSnapshot, c.issues, c.complete, true});
        EXPECT_EQ(callout.summary, QString::fromUtf8(c.expected)) << c.issues;
        // Title and baseline note are fixed texts that never depend on the findings.
        EXPECT_EQ(callout.title, QStringLiteral("First patrol complete."));
        EXPECT_EQ(callout.baselineSymbol, Symbol::mapFill);
        EXPECT_EQ(callout.baselineNote,
                  QStringLiteral("Also: baseline recorded. From now on the Kobbin knows what your territory looks "
                                 "like, so next patrol it can tell you what changed \u2014 not just what's big."));
    }
}

// ---- What changed ----

TEST(PatrolWhatChanged, NoChanges) {
    // No regions and no deltas give no announcements and no rows, and the empty text is set
    // instead.
    const P::WhatChanged card = P::whatChanged({}, {});
    EXPECT_EQ(card.title, QStringLiteral("What changed at the top level"));
    EXPECT_TRUE(card.announcements.empty());
    EXPECT_EQ(card.emptyText, QStringLiteral("No allocated-size changes since the previous patrol."));
    EXPECT_TRUE(card.rows.empty());
}

TEST(PatrolWhatChanged, RowsSymbolsColoursAndSizes) {
    struct Case {
        Change change;
        int64_t previous, current;
        Symbol symbol;
        PaletteColor color;
        QString size;
    };
    // Each change kind has its own symbol. The colour goes by the sign of current minus previous:
    // red when zero or above, fernDark when below. A zero-size removal is therefore red and shows
    // 0 KB. Growing from the int64 minimum to the maximum would overflow a plain subtraction; the
    // figure is held at the maximum instead.
    const Case cases[] = {
        {Change::new_, 0, 2000, Symbol::plusCircleFill, PaletteColor::red, QStringLiteral("+2 KB")},
        {Change::grown, 1000, 3000, Symbol::arrowUpCircleFill, PaletteColor::red, QStringLiteral("+2 KB")},
        {Change::shrunk, 3000, 1000, Symbol::arrowDownCircleFill, PaletteColor::fernDark, minus + QStringLiteral("2 KB")},
        {Change::removed, 5000, 0, Symbol::minusCircleFill, PaletteColor::fernDark, minus + QStringLiteral("5 KB")},
        {Change::new_, 0, 0, Symbol::plusCircleFill, PaletteColor::red, QStringLiteral("0 KB")},
        {Change::removed, 0, 0, Symbol::minusCircleFill, PaletteColor::red, QStringLiteral("0 KB")},
        {Change::grown, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
         Symbol::arrowUpCircleFill, PaletteColor::red, QStringLiteral("+9,223,372,036.85 GB")},
    };
    for (const Case& c : cases) {
        const std::vector<tessik::SnapshotDelta> rows = {{"Trips/2024", c.change, c.previous, c.current}};
        // Size changes are given as rows with the region list empty, so no announcement is mixed
        // in.
        const P::WhatChanged card = P::whatChanged({}, rows);
        ASSERT_EQ(card.rows.size(), 1u);
        // Any row at all clears the empty text.
        EXPECT_FALSE(card.emptyText);
        EXPECT_EQ(card.rows[0].path, QStringLiteral("Trips/2024"));
        EXPECT_EQ(card.rows[0].symbol, c.symbol);
        // symbolName gives the failure message a readable name for the symbol.
        EXPECT_EQ(card.rows[0].color, c.color) << symbolName(c.symbol).toStdString() << " " << c.previous;
        EXPECT_EQ(card.rows[0].size, c.size);
        // A single row is also the last row, so it has no divider.
        EXPECT_FALSE(card.rows[0].divider);
    }
}

TEST(PatrolWhatChanged, AnnouncementsAndLastRowWithoutDivider) {
    // Each discovered region becomes one flag announcement naming it with its size: 5,000,000
    // bytes reads 5 MB.
    const std::vector<tessik::DiscoveredRegion> regions = {{"Games", 5'000'000}};
    const std::vector<tessik::SnapshotDelta> rows = {{"Games", Change::new_, 0, 5'000'000},
                                                     {"Music", Change::shrunk, 2000, 1000},
                                                     {"Music", Change::shrunk, 2000, 1000}};
    const P::WhatChanged card = P::whatChanged(regions, rows);
    ASSERT_EQ(card.announcements.size(), 1u);
    EXPECT_EQ(card.announcements[0].symbol, Symbol::flagFill);
    EXPECT_EQ(card.announcements[0].text, QStringLiteral("New region discovered, m'lord: Games (5 MB)."));
    ASSERT_EQ(card.rows.size(), 3u);
    // The first row differs from the last, so it keeps its divider.
    EXPECT_TRUE(card.rows[0].divider);
    // A row equal to the last one in every field counts as the last.
    EXPECT_FALSE(card.rows[1].divider);
    EXPECT_FALSE(card.rows[2].divider);
}

}  // namespace
}  // namespace varneth
