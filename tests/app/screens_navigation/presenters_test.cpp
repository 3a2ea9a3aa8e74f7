/*
 * Tests the pure presenter functions behind the navigation screens: main window page choice,
 * header and stash confirmation; sidebar rows, active matching, shortcuts and removal dialog; the
 * Desktop tidy section; the walkthrough; and the welcome content. Each test calls static functions
 * with plain values and compares the returned fields with fixed strings, symbols and flags, so no
 * widget or event loop is involved. Two helpers build the inputs: grant makes a grant for a path,
 * and inputFor wraps grants with a canOpen closure that treats a location as openable when it lies
 * inside one of the given root paths. Case tables stream their inputs after each expectation so a
 * failure names its case.
 */
#include <gtest/gtest.h>

#include <set>

#include "screens/navigation/desktop_tidy_section_presenter.h"
#include "screens/navigation/sidebar_presenter.h"
#include "screens/navigation/sweep_presenter.h"
#include "screens/navigation/walkthrough_presenter.h"
#include "screens/navigation/welcome_presenter.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

using tessik::FileUrl;
using tessik::Grant;

// Each call gives a new random id, so the tests only depend on the path, which is stored exactly
// as passed; the trailing-slash and dotted cases below rely on that.
Grant grant(const std::string& path) {
    Grant g;
    g.id = tessik::Uuid::random();
    g.path = path;
    return g;
}

// ---- Main window ----

TEST(SweepPresenter, DetailPageRawValuesRoundTripAndNothingElseParses) {
    // The two pages are listed in picker order, patrol first, which is the order the header test's
    // pickerIndex values of 0 and 1 follow.
    ASSERT_EQ(DetailPage::allCases().size(), 2u);
    EXPECT_EQ(DetailPage::allCases()[0], DetailPage::patrol);
    EXPECT_EQ(DetailPage::allCases()[1], DetailPage::browse);
    EXPECT_EQ(DetailPage(DetailPage::patrol).rawValue(), "Patrol");
    EXPECT_EQ(DetailPage(DetailPage::browse).rawValue(), "Browse");
    // Parsing is exact and case-sensitive: the lowercase forms, an empty string, a leading space
    // and an unrelated name all give an empty optional.
    EXPECT_EQ(DetailPage::fromRawValue("Patrol"), DetailPage::patrol);
    EXPECT_EQ(DetailPage::fromRawValue("Browse"), DetailPage::browse);
    for (const char* other : {"patrol", "browse", "", " Patrol", "Territories"})
        EXPECT_FALSE(DetailPage::fromRawValue(QString::fromLatin1(other))) << other;
}

// Without an active root the grant count alone decides, 0 giving welcome and 1 or more giving
// territories, and the picker is ignored; with an active root the picker decides, even when there
// are no grants.
TEST(SweepPresenter, PageFollowsTheModelAndThePicker) {
    struct Case {
        bool active;
        size_t grants;
        DetailPage page;
        PageKind expected;
    } cases[] = {
        {false, 0, DetailPage::patrol, PageKind::welcome},
        {false, 0, DetailPage::browse, PageKind::welcome},
        {false, 1, DetailPage::patrol, PageKind::territories},
        {false, 3, DetailPage::browse, PageKind::territories},
        {true, 1, DetailPage::patrol, PageKind::patrol},
        {true, 2, DetailPage::browse, PageKind::browse},
        // A shortcut's folder or a realm whose grant just went: the page still follows the active root.
        {true, 0, DetailPage::patrol, PageKind::patrol},
    };
    // The table has no labels, so the streamed inputs identify a failing row; the page is cast to
    // int so it can be printed.
    for (const Case& c : cases)
        EXPECT_EQ(SweepPresenter::pageKind(c.active, c.grants, c.page), c.expected)
            << c.active << " " << c.grants << " " << int(c.page);
}

// Only "no active root" maps to "territories"; any active root maps to its path text, so two
// different paths never share an identity.
TEST(SweepPresenter, PageIdentityIsTheActivePathOrTerritories) {
    EXPECT_EQ(SweepPresenter::pageIdentity(std::nullopt), "territories");
    // The url here is built with a second argument of true, and the expected identity is still the
    // path with no trailing slash added.
    EXPECT_EQ(SweepPresenter::pageIdentity(FileUrl::fromPath("/home/ada/Pictures", true)), "/home/ada/Pictures");
    EXPECT_NE(SweepPresenter::pageIdentity(FileUrl::fromPath("/a")), SweepPresenter::pageIdentity(FileUrl::fromPath("/b")));
}

TEST(SweepPresenter, HeaderShowsThePickerOnlyForAnActiveRealm) {
    // The page argument is browse, yet with no active realm the picker stays hidden; title,
    // tagline and help fields do not depend on the page.
    const SweepHeader none = SweepPresenter::header(false, DetailPage::browse);
    EXPECT_EQ(none.title, "VARNETH");
    EXPECT_EQ(none.tagline, "Carry on being you. The Kobbin has your back.");
    EXPECT_FALSE(none.showsPagePicker);
    EXPECT_EQ(none.helpTitle, "How the Kobbin works");
    EXPECT_EQ(none.helpSymbol, Symbol::questionmarkCircle);

    // pickerIndex is the page's position in the segment list: browse gives 1 and patrol gives 0.
    const SweepHeader active = SweepPresenter::header(true, DetailPage::browse);
    EXPECT_TRUE(active.showsPagePicker);
    EXPECT_EQ(active.pickerLabel, "View");
    EXPECT_EQ(active.pickerSegments, QStringList({"Patrol", "Browse"}));
    EXPECT_EQ(active.pickerIndex, 1);
    EXPECT_EQ(SweepPresenter::header(true, DetailPage::patrol).pickerIndex, 0);
}

TEST(SweepPresenter, AppearOpensTheWalkthroughUntilSeenAndLoadsTerritoriesWithoutARealm) {
    // The argument is an optional seen flag: unknown and false both open the walkthrough, and only
    // true suppresses it; territories are loaded when the argument is false and not when it is
    // true.
    EXPECT_TRUE(SweepPresenter::opensWalkthroughOnAppear(std::nullopt));
    EXPECT_TRUE(SweepPresenter::opensWalkthroughOnAppear(false));
    EXPECT_FALSE(SweepPresenter::opensWalkthroughOnAppear(true));
    EXPECT_TRUE(SweepPresenter::loadsTerritoriesOnAppear(false));
    EXPECT_FALSE(SweepPresenter::loadsTerritoriesOnAppear(true));
}

TEST(SweepPresenter, StashConfirmationNamesTheCountAndTheHoard) {
    // The message has a fixed five-line shape: count sentence, folder icon and name, a blank line,
    // then two reassurance lines.
    const QString twelve = SweepPresenter::stashConfirmationMessage(12, QStringLiteral("Desktop Hoard 2026-12-14"));
    EXPECT_EQ(twelve,
              QStringLiteral("The Kobbin will move all 12 items into one folder:\n\U0001F5C2 Desktop Hoard 2026-12-14\n\n"
                             "Nothing is deleted, nothing is sorted, nothing leaves your Desktop folder.\n"
                             "One click puts everything back exactly where it was."));
    // Four newlines give five pieces, and the third is empty because of the double newline, so the
    // shape is checked apart from the wording.
    const QStringList lines = twelve.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].contains("12"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\U0001F5C2 ")));
    EXPECT_TRUE(lines[2].isEmpty());

    // With neither a count nor a name, the count reads 0 and the name falls back to the bare hoard
    // name followed directly by the blank line.
    const QString nothing = SweepPresenter::stashConfirmationMessage(std::nullopt, std::nullopt);
    EXPECT_TRUE(nothing.startsWith("The Kobbin will move all 0 items into one folder:\n\U0001F5C2 Desktop Hoard\n\n"));
    // No digit grouping, and a name is shown exactly as it stands.
    EXPECT_TRUE(SweepPresenter::stashConfirmationMessage(12345, QStringLiteral("<b>&amp;</b>")).contains("all 12345 items"));
    // The name goes in as plain text with no escaping, so markup and entities come through
    // unchanged, and large counts get no digit grouping.
    EXPECT_TRUE(SweepPresenter::stashConfirmationMessage(1, QStringLiteral("<b>&amp;</b>")).contains("<b>&amp;</b>"));

    // stashConfirmButton indexes the accept button; the buttons are ordered accept then cancel.
    const DialogRequest dialog = SweepPresenter::stashConfirmation(3, std::nullopt);
    EXPECT_EQ(dialog.title, "Tidy my Desktop");
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.buttons[SweepPresenter::stashConfirmButton].text, "Stash it all");
    EXPECT_EQ(dialog.buttons[0].role, DialogRequest::Role::accept);
    EXPECT_EQ(dialog.buttons[1].text, "Cancel");
    EXPECT_EQ(dialog.buttons[1].role, DialogRequest::Role::cancel);
}

// ---- Sidebar ----

TEST(SidebarPresenter, DisplayNameIsTheLastComponentAndSlashForTheRoot) {
    struct Case {
        std::string path;
        QString name;
    } cases[] = {
        {"/home/ada/Pictures", "Pictures"},
        {"/home/ada/Pictures/", "Pictures"},
        {"/", "/"},
        {"/media/<b>&Stuff", "<b>&Stuff"},
        {"/srv/\u05E9\u05DC\u05D5\u05DD", QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD")},
    };
    // The name is the last path component with a trailing slash ignored; the root stays "/" rather
    // than becoming empty, and markup or non-Latin characters pass through untouched.
    for (const Case& c : cases) EXPECT_EQ(SidebarPresenter::displayName(c.path), c.name) << c.path;
    // Bytes that are not UTF-8 become replacement characters, never a crash or an empty name.
    const QString broken = SidebarPresenter::displayName("/data/a\xff\xfe" "b");
    // Each invalid byte becomes one U+FFFD, so two bad bytes give two replacement characters, and
    // the letters around them are kept.
    EXPECT_EQ(broken, QStringLiteral("a\uFFFD\uFFFDb"));
}

// With the default empty set every location reports not openable, which makes every grant
// disconnected unless a root is given.
SidebarInput inputFor(std::vector<Grant> grants, std::set<std::string> openable = {}) {
    SidebarInput input;
    input.grants = std::move(grants);
    // The set is captured by value, so the returned input stays usable after the caller's set is
    // gone; the url is standardised before the containment test, so dotted or trailing-slash forms
    // match their root.
    input.canOpen = [openable](const FileUrl& url) {
        // A location opens when an openable grant path covers it.
        for (const std::string& root : openable)
            if (tessik::PathText::isInside(url.standardized().path(), root)) return true;
        // Reached when no root contains the path, which is every call when the set is empty.
        return false;
    };
    return input;
}

TEST(SidebarPresenter, RowsFollowGrantsWithConnectionHighlightAndShield) {
    // The removable-drive grant has no openable root, so it is the disconnected row; the music
    // grant carries a trailing slash that neither its openable root nor the active root has.
    SidebarInput input = inputFor({grant("/home/ada/Pictures"), grant("/media/usb/Backup"), grant("/srv/music/")},
                                  {"/home/ada/Pictures", "/srv/music"});
    input.activeRoot = FileUrl::fromPath("/srv/music", true);
    tessik::RealmIdentity custom(tessik::RealmIdentity::FieldShape::kite, tessik::RealmIdentity::Division::halved,
                                 tessik::RealmIdentity::Tincture::plum, tessik::RealmIdentity::Tincture::sand,
                                 tessik::RealmIdentity::Charge::key, tessik::RealmIdentity::Species::dragon);
    // Only the Backup path gets the custom identity; the others fall back to the derived one, so
    // the test sees both the closure being used and the default.
    input.identity = [custom](const std::string& path) {
        return path == "/media/usb/Backup" ? custom : tessik::RealmIdentity::derived(path);
    };
    const SidebarState state = SidebarPresenter::present(input);
    ASSERT_EQ(state.realms.size(), 3u);
    EXPECT_EQ(state.realms[0].name, "Pictures");
    EXPECT_TRUE(state.realms[0].connected);
    EXPECT_FALSE(state.realms[0].active);
    EXPECT_EQ(state.realms[0].identity, tessik::RealmIdentity::derived("/home/ada/Pictures"));
    // A row's tint is its identity's primary tincture; for the custom identity that is plum, the
    // first tincture passed to its constructor.
    EXPECT_EQ(state.realms[0].tint, state.realms[0].identity.primary);

    EXPECT_EQ(state.realms[1].name, "Backup");
    EXPECT_FALSE(state.realms[1].connected);
    EXPECT_EQ(state.realms[1].identity, custom);
    EXPECT_EQ(state.realms[1].tint, tessik::RealmIdentity::Tincture::plum);

    EXPECT_EQ(state.realms[2].name, "music");
    EXPECT_TRUE(state.realms[2].active);  // "/srv/music/" and "/srv/music" are one folder
    // The row keeps the grant path as stored, trailing slash included, even though active matching
    // compares standardised paths.
    EXPECT_EQ(state.realms[2].grant.path, "/srv/music/");

    EXPECT_EQ(state.disconnectedText, QStringLiteral("\u26A0\uFE0E Disconnected"));
    EXPECT_EQ(state.regrantTitle, QStringLiteral("Grant again\u2026"));
    EXPECT_EQ(state.removeActionTitle, QStringLiteral("Remove Realm\u2026"));
    EXPECT_EQ(state.headerTitle, "VARNETH");
    EXPECT_EQ(state.headerSubtitle, "Local storage patrol");
    EXPECT_EQ(state.headerAccessibleName, "Back to your Territories");
    EXPECT_EQ(state.realmsTitle, "Realms");
    EXPECT_EQ(state.grantAnotherTitle, QStringLiteral("Grant another realm\u2026"));
    EXPECT_EQ(state.grantAnotherSymbol, Symbol::folderBadgePlus);
    EXPECT_EQ(state.patrolAllTitle, "Patrol all realms");
    EXPECT_EQ(state.patrolAllSymbol, Symbol::figureHiking);
}

// Both sides are standardised, then the paths must match exactly: trailing slashes and "."
// segments drop out, but a child path, a sibling sharing a prefix such as "/a/bc", a different
// letter case, or no active root all fail.
TEST(SidebarPresenter, ActiveIsExactPathEqualityAfterStandardising) {
    struct Case {
        const char* grant;
        std::optional<const char*> active;
        bool expected;
    } cases[] = {
        {"/a/b", "/a/b", true},     {"/a/b/", "/a/b", true},   {"/a/./b", "/a/b/", true},
        {"/a/b", "/a/b/c", false},  {"/a/b", "/a/bc", false},  {"/a/b", std::nullopt, false},
        {"/", "/", true},           {"/a/B", "/a/b", false},
    };
    for (const Case& c : cases) {
        std::optional<FileUrl> active;
        // The url is built only when the case gives a path, so a nullopt case passes no active
        // root.
        if (c.active) active = FileUrl::fromPath(*c.active);
        EXPECT_EQ(SidebarPresenter::isActive(grant(c.grant), active), c.expected) << c.grant;
    }
}

TEST(SidebarPresenter, PatrolAllIsAvailableWithARealmAndNoPatrolRunning) {
    // With no realm there is nothing to patrol.
    SidebarInput input = inputFor({});
    // Zero grants disable patrol-all; one grant enables it although no root is openable, so a
    // disconnected realm still counts; a running patrol disables it again.
    EXPECT_FALSE(SidebarPresenter::present(input).patrolAllEnabled);
    input = inputFor({grant("/home/ada/Downloads")});
    EXPECT_TRUE(SidebarPresenter::present(input).patrolAllEnabled);
    input.isPatrolling = true;
    EXPECT_FALSE(SidebarPresenter::present(input).patrolAllEnabled);
}

// All four candidates lie under the home path and are built with a second argument of true.
SidebarLocations homeLocations() {
    SidebarLocations l;
    l.home = FileUrl::fromPath("/home/ada", true);
    l.desktop = FileUrl::fromPath("/home/ada/Desktop", true);
    l.downloads = FileUrl::fromPath("/home/ada/Downloads", true);
    l.applications = FileUrl::fromPath("/home/ada/Applications", true);
    return l;
}

// Reduces shortcuts to their names so each case checks membership and order against a single
// vector.
std::vector<QString> names(const std::vector<SidebarShortcut>& shortcuts) {
    std::vector<QString> out;
    for (const auto& s : shortcuts) out.push_back(s.name);
    return out;
}

// A candidate is offered only when an openable grant covers it and it is not itself a granted
// realm, compared after standardising, so a Downloads grant with a trailing slash still removes
// Downloads; offers keep the order Home, Desktop, Downloads, Applications.
TEST(SidebarPresenter, ShortcutsAreCoveredCandidatesThatAreNotRealms) {
    struct Case {
        const char* what;
        std::vector<std::string> grants;
        std::set<std::string> openable;
        std::vector<QString> expected;
    } cases[] = {
        {"no grants", {}, {}, {}},
        {"home granted: home is a realm row only", {"/home/ada"}, {"/home/ada"}, {"Desktop", "Downloads", "Applications"}},
        {"root covers all", {"/"}, {"/"}, {"Home", "Desktop", "Downloads", "Applications"}},
        {"root and Downloads granted", {"/", "/home/ada/Downloads/"}, {"/"}, {"Home", "Desktop", "Applications"}},
        {"only a sibling", {"/home/ada/Pictures"}, {"/home/ada/Pictures"}, {}},
        {"covering grant that no longer opens", {"/home/ada"}, {}, {}},
        {"Desktop granted alone", {"/home/ada/Desktop"}, {"/home/ada/Desktop"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Grant> grants;
        for (const auto& path : c.grants) grants.push_back(grant(path));
        SidebarInput input = inputFor(grants, c.openable);
        // Only locations, grants and canOpen are passed, so the shortcuts depend on nothing else
        // in the input.
        EXPECT_EQ(names(SidebarPresenter::shortcuts(homeLocations(), input.grants, input.canOpen)), c.expected)
            << c.what;
    }
}

TEST(SidebarPresenter, ShortcutCarriesItsSymbolAndUnstandardisedLocation) {
    SidebarLocations locations;
    // Home carries a "./" segment; coverage is tested on the standardised form, but the shortcut
    // below keeps the location exactly as given.
    locations.home = FileUrl::fromPath("/home/ada/./", true);
    locations.downloads = FileUrl::fromPath("/home/ada/Downloads", true);
    SidebarInput input = inputFor({grant("/")}, {"/"});
    const auto shortcuts = SidebarPresenter::shortcuts(locations, input.grants, input.canOpen);
    ASSERT_EQ(shortcuts.size(), 2u);
    // The expected shortcut has "Home" in both of its first two fields, the dotted url and the
    // house symbol.
    EXPECT_EQ(shortcuts[0], (SidebarShortcut{"Home", "Home", FileUrl::fromPath("/home/ada/./", true), Symbol::house}));
    EXPECT_EQ(shortcuts[1].systemImage, Symbol::arrowDownCircle);
    // Absent locations (no Desktop, no ~/Applications) are never offered.
    EXPECT_EQ(names(shortcuts), (std::vector<QString>{"Home", "Downloads"}));

    // With all four locations present the order is Home, Desktop, Downloads, Applications, so
    // index 1 holds Desktop's symbol and index 3 Applications'.
    SidebarLocations all = homeLocations();
    const auto four = SidebarPresenter::shortcuts(all, input.grants, input.canOpen);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[1].systemImage, Symbol::menubarDockRectangle);
    EXPECT_EQ(four[3].systemImage, Symbol::squareGrid2x2);
}

TEST(SidebarPresenter, RemovalDialogNamesTheRealmAndOffersRemoveOnlyWhenPending) {
    const Grant photos = grant("/home/ada/Photos");
    // The title uses the same last-component name as the sidebar, so the root stays "/" and markup
    // passes through; no pending grant gives a generic title.
    EXPECT_EQ(SidebarPresenter::removalTitle(photos), "Remove Photos?");
    EXPECT_EQ(SidebarPresenter::removalTitle(std::nullopt), "Remove realm?");
    EXPECT_EQ(SidebarPresenter::removalTitle(grant("/")), "Remove /?");
    EXPECT_EQ(SidebarPresenter::removalTitle(grant("/x/<i>A&B")), "Remove <i>A&B?");

    const DialogRequest pending = SidebarPresenter::removalDialog(photos);
    EXPECT_EQ(pending.message,
              QStringLiteral("The Kobbin stops watching this realm. Nothing here is deleted \u2014 your files stay "
                             "exactly where they are. You can grant it again any time."));
    ASSERT_EQ(pending.buttons.size(), 2u);
    EXPECT_EQ(pending.buttons[0].text, "Remove Realm");
    EXPECT_EQ(pending.buttons[0].role, DialogRequest::Role::destructive);
    EXPECT_EQ(pending.buttons[1].text, "Cancel");
    EXPECT_EQ(pending.buttons[1].role, DialogRequest::Role::cancel);

    // With nothing pending only the cancel button is offered, so the dialog cannot remove
    // anything.
    const DialogRequest none = SidebarPresenter::removalDialog(std::nullopt);
    ASSERT_EQ(none.buttons.size(), 1u);
    EXPECT_EQ(none.buttons[0].role, DialogRequest::Role::cancel);
}

// ---- Desktop tidy section ----

TEST(DesktopTidyPresenter, GrantOfferUntilGrantedThenTidyButtonsHeldBackByReviewOnly) {
    // Both held-back tidy buttons show this one caption, which gives the reason they are disabled.
    const QString reviewOnlyCaption =
        QStringLiteral("Needs Trash actions enabled first \u2014 it's a bulk move, so it gets the same trust bar.");
    for (bool reviewOnly : {false, true}) {
        // Arguments are: Desktop exists, Desktop granted, review only; while not granted the grant
        // offer is the same whichever review setting is passed.
        const DesktopTidyState offer = DesktopTidyPresenter::present(true, false, reviewOnly);
        EXPECT_TRUE(offer.shown);
        EXPECT_EQ(offer.title, "Tidy my Desktop");
        EXPECT_FALSE(offer.granted);
        EXPECT_EQ(offer.grant.title, QStringLiteral("Let the Kobbin at the Desktop\u2026"));
        EXPECT_EQ(offer.grant.symbol, Symbol::trayAndArrowDownFill);
        EXPECT_TRUE(offer.grant.enabled);  // Review Only never holds back the grant
        EXPECT_EQ(offer.grant.caption, "The Kobbin can only tidy what you've let it see. One grant, and the panic "
                                       "button is yours.");
    }

    // Granted with review only: both tidy buttons are present but disabled and share the reason
    // caption.
    const DesktopTidyState held = DesktopTidyPresenter::present(true, true, true);
    EXPECT_TRUE(held.granted);
    EXPECT_EQ(held.stash.title, "Stash it all");
    EXPECT_EQ(held.stash.symbol, Symbol::trayAndArrowDownFill);
    EXPECT_EQ(held.sort.title, "Sort into folders");
    EXPECT_EQ(held.sort.symbol, Symbol::tray2Fill);
    EXPECT_FALSE(held.stash.enabled);
    EXPECT_FALSE(held.sort.enabled);
    EXPECT_EQ(held.stash.caption, reviewOnlyCaption);
    EXPECT_EQ(held.sort.caption, reviewOnlyCaption);

    // Granted without review only: both buttons are enabled and each has its own caption.
    const DesktopTidyState open = DesktopTidyPresenter::present(true, true, false);
    EXPECT_TRUE(open.stash.enabled);
    EXPECT_TRUE(open.sort.enabled);
    EXPECT_EQ(open.stash.caption,
              "Move everything into one dated folder. Nothing sorted, nothing deleted, one click undoes it.");
    EXPECT_EQ(open.sort.caption,
              QStringLiteral("Group loose files by kind \u2014 Screenshots, Installers, and so on. Same folder, tidier."));
}

TEST(DesktopTidyPresenter, NoDesktopBesideHomeMeansNoSection) {
    for (bool granted : {false, true}) {
        // With no Desktop beside home the section is hidden and reports not granted, even when
        // granted is passed as true.
        const DesktopTidyState state = DesktopTidyPresenter::present(false, granted, false);
        EXPECT_FALSE(state.shown);
        EXPECT_FALSE(state.granted);
    }
}

// ---- Walkthrough and welcome ----

TEST(WalkthroughPresenter, FivePagesInOrderWithSkipUntilTheLast) {
    // These tables are indexed by page, so they must stay in step with pageCount, which the
    // dotCount check pins at five.
    const char* images[] = {"KobbinStateMap", "KobbinStateReport", "KobbinStatePatrol", "KobbinStateCelebrate",
                            "KobbinStateAttack"};
    const char* headings[] = {"Choose a realm.", "Day one already helps.", "Then the Kobbin remembers.",
                              "You stay in charge.", "Make it yours."};
    for (int i = 0; i < WalkthroughPresenter::pageCount; ++i) {
        const WalkthroughState state = WalkthroughPresenter::present(i);
        EXPECT_EQ(state.page.image, images[i]);
        EXPECT_EQ(state.page.heading, headings[i]);
        EXPECT_EQ(state.pageIndex, i);
        EXPECT_EQ(state.dotCount, 5);
        // Index 4 is the last page: it hides Skip, and its forward button dismisses instead of
        // advancing.
        const bool last = i == 4;
        EXPECT_EQ(state.showsSkip, !last);
        EXPECT_EQ(state.skipTitle, "Skip");
        EXPECT_EQ(state.forwardTitle, last ? "Off you go" : "Next");
        EXPECT_EQ(state.forwardDismisses, last);
        // next stops at the last page, so next(4) stays 4 rather than running past the end.
        EXPECT_EQ(WalkthroughPresenter::next(i), last ? 4 : i + 1);
        // Em dashes and straight apostrophes only.
        EXPECT_FALSE(state.page.body.contains(QStringLiteral("\u2019")));
        // A spaced hyphen catches a hyphen used as a dash, while hyphens inside words are still
        // allowed.
        EXPECT_FALSE(state.page.body.contains(QStringLiteral(" - ")));
    }
    EXPECT_EQ(WalkthroughPresenter::present(0).page.body,
              QStringLiteral("Point the Kobbin at a folder or disk. It maps what's there \u2014 names, sizes, dates. "
                             "Never the contents of your files."));
    EXPECT_EQ(WalkthroughPresenter::present(4).page.body,
              QStringLiteral("Click a realm's shield to repaint it \u2014 shape, colours, even a creature face if you "
                             "want one. And when a realm gets cluttered, Organise can sort loose files into folders "
                             "for you, no typing required."));
    // present clamps the index: -3 gives the first page and 99 gives the last.
    EXPECT_EQ(WalkthroughPresenter::present(-3).pageIndex, 0);
    EXPECT_EQ(WalkthroughPresenter::present(99).pageIndex, 4);
}

TEST(WelcomeContent, FixedTextsAndSymbols) {
    // make takes no input, so every field is fixed, and the three assurances keep this order with
    // their symbols.
    const WelcomeContent c = WelcomeContent::make();
    EXPECT_EQ(c.heroImage, "KobbinHero");
    EXPECT_EQ(c.heroAccessibleName, "A friendly green Varneth carrying a lantern and disk shield");
    EXPECT_EQ(c.headline, "KNOW WHAT GREW.");
    EXPECT_EQ(c.subheadline, "RECLAIM YOUR REALM.");
    EXPECT_EQ(c.sentence,
              "Varneth maps a folder, remembers it, then shows you what changed. It never deletes on its own.");
    EXPECT_EQ(c.actionTitle, "Choose a realm to patrol");
    EXPECT_EQ(c.actionSymbol, Symbol::folderBadgePlus);
    ASSERT_EQ(c.assurances.size(), 3u);
    EXPECT_EQ(c.assurances[0].text, "Local metadata only");
    EXPECT_EQ(c.assurances[0].symbol, Symbol::lockFill);
    EXPECT_EQ(c.assurances[1].text, "Review before Trash");
    EXPECT_EQ(c.assurances[1].symbol, Symbol::checkmarkShieldFill);
    EXPECT_EQ(c.assurances[2].text, "No subscriptions");
    EXPECT_EQ(c.assurances[2].symbol, Symbol::sterlingsignCircleFill);
}

}  // namespace
}  // namespace varneth
