/*
 * Tests the static helpers of BrowsePresenter and the icon fallbacks of BrowseIcons without
 * building any widgets. Most tests are tables of cases run in a loop, and each case streams its
 * name or inputs into the failure message so a failing row can be found. The date test needs the
 * process to run in the en_US locale and in UTC. It switches the time zone and then sets it back
 * to UTC, so later tests see the same clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QLocale>

#include "scan/scan_node.h"
#include "screens/browse/browse_icons.h"
#include "screens/browse/browse_presenter.h"
#include "ui/symbol_label.h"

// Lets gtest print QString values in failure messages as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

using tessik::FileUrl;
using tessik::ScanNode;

// Builds a ScanNode from a FileEntry that has only its URL, folder flag and allocated size set,
// with every other field left at its default.
ScanNode node(const std::string& path, bool folder = false, int64_t size = 0) {
    tessik::FileEntry entry;
    entry.id = FileUrl::fromPath(path, folder);
    entry.isDirectory = folder;
    entry.allocatedSize = size;
    return ScanNode(entry);
}

// A current folder outside the root gives no crumbs and a placeholder. "/home/ada/Pictures2"
// shares a text prefix with the root but must still count as outside it. The file system root
// gives a single crumb titled "/".
TEST(BrowsePresenter, TrailFromRootToShownFolder) {
    const FileUrl root = FileUrl::fromPath("/home/ada/Pictures", true);
    struct Case {
        const char* name;
        std::optional<FileUrl> root;
        std::optional<FileUrl> current;
        QStringList titles;
    } cases[] = {
        {"nothing open", root, std::nullopt, {}},
        {"no realm", std::nullopt, FileUrl::fromPath("/home/ada/Pictures", true), {}},
        {"outside the realm", root, FileUrl::fromPath("/home/ada/Music", true), {}},
        {"a sibling sharing a prefix", root, FileUrl::fromPath("/home/ada/Pictures2", true), {}},
        {"the root", root, root, {"Pictures"}},
        {"three levels", root, FileUrl::fromPath("/home/ada/Pictures/2024/Trip", true), {"Pictures", "2024", "Trip"}},
        {"the file system root", FileUrl::fromPath("/", true), FileUrl::fromPath("/", true), {"/"}},
    };
    for (const Case& c : cases) {
        const BreadcrumbState state = BrowsePresenter::breadcrumbs(c.root, c.current);
        QStringList titles;
        for (const CrumbItem& crumb : state.crumbs) titles << crumb.title;
        EXPECT_EQ(titles, c.titles) << c.name;
        // The placeholder must be present exactly when no crumbs are expected, so an empty trail
        // and a placeholder never disagree.
        EXPECT_EQ(state.placeholder.has_value(), c.titles.isEmpty()) << c.name;
        if (state.placeholder) {
            EXPECT_EQ(*state.placeholder, "No location selected");
        }
    }
}

// For the root "/r" and the current folder "/r/a/b", the root crumb is semibold and realm
// coloured. The middle crumb is plain, and the last crumb is semibold, disabled and has no
// chevron, because it is the folder already shown.
TEST(BrowsePresenter, CrumbLooksFollowTheirPlace) {
    const BreadcrumbState state = BrowsePresenter::breadcrumbs(
        FileUrl::fromPath("/r", true), FileUrl::fromPath("/r/a/b", true));
    ASSERT_EQ(state.crumbs.size(), 3u);
    struct Expect {
        bool semibold, realm, enabled, chevron;
    } expect[] = {{true, true, true, true}, {false, false, true, true}, {true, false, false, false}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state.crumbs[i].semibold, expect[i].semibold) << i;
        EXPECT_EQ(state.crumbs[i].realmColoured, expect[i].realm) << i;
        EXPECT_EQ(state.crumbs[i].enabled, expect[i].enabled) << i;
        EXPECT_EQ(state.crumbs[i].chevronAfter, expect[i].chevron) << i;
    }
    EXPECT_EQ(state.crumbs[1].url.path(), "/r/a");
    // The root alone: semibold, realm coloured, disabled, no chevron.
    const BreadcrumbState alone = BrowsePresenter::breadcrumbs(FileUrl::fromPath("/r", true), FileUrl::fromPath("/r"));
    // The current URL here is built without the folder flag, yet it still matches the root, so
    // that flag does not change the match.
    ASSERT_EQ(alone.crumbs.size(), 1u);
    EXPECT_TRUE(alone.crumbs[0].semibold && alone.crumbs[0].realmColoured);
    EXPECT_FALSE(alone.crumbs[0].enabled || alone.crumbs[0].chevronAfter);
}

TEST(BrowsePresenter, KindNamesAndColumnTitles) {
    using K = tessik::FileKind;
    const std::pair<K, const char*> kinds[] = {
        {K::screenshot, "Screenshot"}, {K::image, "Image"},       {K::video, "Video"},
        {K::audio, "Audio"},           {K::pdf, "PDF"},           {K::archive, "Archive"},
        {K::installer, "Installer"},   {K::document, "Document"}, {K::application, "Application"},
        {K::folder, "Folder"},         {K::other, "Other"},
    };
    // Ties the table to the number of FileKind cases, so adding a kind fails here until it gets a
    // label.
    ASSERT_EQ(std::size(kinds), K::count);
    for (const auto& [kind, text] : kinds) EXPECT_EQ(BrowsePresenter::kindLabel(kind), text);
    QStringList titles;
    for (int c = 0; c < kBrowseColumnCount; ++c) titles << BrowsePresenter::columnTitle(BrowseColumn(c));
    EXPECT_EQ(titles, QStringList({"Name", "Size", "Kind", "Last Opened"}));
}

TEST(BrowsePresenter, LastOpenedIsAMediumDateOrNotAvailable) {
    // The medium date text depends on the locale, so the expected strings only hold under en_US.
    ASSERT_EQ(QLocale().name(), "en_US");
    EXPECT_EQ(BrowsePresenter::lastOpenedText(std::nullopt), "Not available");
    // 2026-12-14 23:30 UTC; the tests run in UTC.
    EXPECT_EQ(BrowsePresenter::lastOpenedText(tessik::Date::fromUnix(1797291000)), "Dec 14, 2026");
    EXPECT_EQ(BrowsePresenter::lastOpenedText(tessik::Date::fromUnix(0)), "Jan 1, 1970");
    // Half a second before the epoch is 23:59:59.5 on Dec 31, 1969. This checks that fractional
    // negative times fall back into the previous day rather than rounding to the epoch.
    EXPECT_EQ(BrowsePresenter::lastOpenedText(tessik::Date::fromUnix(-0.5)), "Dec 31, 1969");
    // The day is the local one: twelve hours east of UTC it is already the 15th.
    ::setenv("TZ", "NZST-12", 1);
    ::tzset();
    // The POSIX zone "NZST-12" is twelve hours ahead of UTC, so 23:30 UTC on the 14th becomes
    // 11:30 on the 15th.
    EXPECT_EQ(BrowsePresenter::lastOpenedText(tessik::Date::fromUnix(1797291000)), "Dec 15, 2026");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // UTC is set again and re-read with tzset, so the same instant shows the 14th once more and
    // later tests are not shifted.
    EXPECT_EQ(BrowsePresenter::lastOpenedText(tessik::Date::fromUnix(1797291000)), "Dec 14, 2026");
}

TEST(BrowsePresenter, FooterCountsEveryRowWhateverTheFilterShows) {
    // An empty list still gives a full footer with zeros. Sizes are shown in 1000-byte units, so
    // 4000 and 6000 bytes add up to "10 KB".
    EXPECT_EQ(BrowsePresenter::totals({}).footer, "0 items \u00B7 0 KB scanned \u00B7 0 restricted");
    std::vector<ScanNode> nodes{node("/r/a.txt", false, 4000), node("/r/b.txt", false, 6000)};
    const BrowseTotals totals = BrowsePresenter::totals(nodes);
    EXPECT_EQ(totals.itemCount, 2);
    EXPECT_EQ(totals.scannedBytes, 10000);
    EXPECT_EQ(totals.footer, "2 items \u00B7 10 KB scanned \u00B7 0 restricted");
    nodes.pop_back();
    // With one row left, the footer uses the singular "item".
    EXPECT_EQ(BrowsePresenter::totals(nodes).footer, "1 item \u00B7 4 KB scanned \u00B7 0 restricted");
}

// The fraction is size divided by largest, clamped to the range 0 to 1. For example 50/100 gives
// 0.5 and 200/100 clamps to 1. A largest of zero gives 0 instead of dividing by zero, and a
// negative size gives 0.
TEST(BrowsePresenter, BarsAreShareOfTheLargestClamped) {
    struct Case {
        int64_t size, largest;
        double fraction;
    } cases[] = {{100, 100, 1.0}, {50, 100, 0.5}, {0, 1, 0.0}, {0, 0, 0.0}, {200, 100, 1.0}, {-5, 100, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(BrowsePresenter::barFraction(c.size, c.largest), c.fraction) << c.size << "/" << c.largest;
}

// Name sorting ignores the direction, while size maps to ascending or descending. Kind and
// last-opened have no session order, so clicking them yields nullopt.
TEST(BrowsePresenter, HeaderClicksMapToSessionOrders) {
    using S = tessik::SortOrder;
    struct Case {
        BrowseColumn column;
        bool ascending;
        std::optional<S> order;
    } cases[] = {
        {BrowseColumn::name, true, S::name},         {BrowseColumn::name, false, S::name},
        {BrowseColumn::size, true, S::sizeAscending}, {BrowseColumn::size, false, S::sizeDescending},
        {BrowseColumn::kind, true, std::nullopt},    {BrowseColumn::lastOpened, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowsePresenter::sortOrderFor(c.column, c.ascending), c.order) << int(c.column) << c.ascending;
}

// The bytes \xff and \xfe make the names invalid UTF-8, so they fail hasValidName. A folder opens
// only when the selection is exactly one folder with a valid name. Reveal keeps every valid name
// in selection order and drops only the invalid ones.
TEST(BrowsePresenter, OnlyOneFolderWithAShowableNameOpensAndOnlyShowableNamesAreRevealed) {
    const ScanNode folder = node("/r/Photos", true);
    const ScanNode other = node("/r/More", true);
    const ScanNode file = node("/r/a.txt");
    const ScanNode badFolder = node("/r/bad\xff", true);
    const ScanNode badFile = node("/r/x\xfe.txt");
    ASSERT_FALSE(badFolder.hasValidName());
    struct Case {
        const char* name;
        std::vector<const ScanNode*> selected;
        std::optional<std::string> opens;
        std::vector<std::string> reveals;
    } cases[] = {
        {"nothing", {}, std::nullopt, {}},
        {"one folder", {&folder}, "/r/Photos", {"/r/Photos"}},
        {"one file", {&file}, std::nullopt, {"/r/a.txt"}},
        {"two folders", {&folder, &other}, std::nullopt, {"/r/Photos", "/r/More"}},
        {"a folder whose name cannot be shown", {&badFolder}, std::nullopt, {}},
        {"a mixed choice", {&badFile, &file, &folder}, std::nullopt, {"/r/a.txt", "/r/Photos"}},
    };
    for (const Case& c : cases) {
        const auto opened = BrowsePresenter::folderToOpen(c.selected);
        EXPECT_EQ(opened ? std::optional(opened->path()) : std::nullopt, c.opens) << c.name;
        std::vector<std::string> revealed;
        for (const FileUrl& url : BrowsePresenter::revealable(c.selected)) revealed.push_back(url.path());
        EXPECT_EQ(revealed, c.reveals) << c.name;
    }
    EXPECT_EQ(BrowsePresenter::revealTitle(), "Show in File Manager");
}

// Every kind must fall back to a symbol that exists in the symbol set. An unknown extension must
// still produce a non-null icon for every kind.
TEST(BrowseIcons, EveryKindHasOneOfOurSymbolsToFallBackOn) {
    for (const tessik::FileKind kind : tessik::FileKind::allCases()) {
        EXPECT_TRUE(SymbolImage::exists(symbolName(BrowseIcons::fallbackSymbol(kind, false)))) << kind.rawValue();
        tessik::FileEntry entry;
        entry.id = FileUrl::fromPath("/r/thing.unknownextension");
        entry.kind = kind;
        EXPECT_FALSE(BrowseIcons::icon(entry).isNull()) << kind.rawValue();
    }
    // With the flag set, even the other kind falls back to folderFill.
    EXPECT_EQ(BrowseIcons::fallbackSymbol(tessik::FileKind::other, true), Symbol::folderFill);
}

}  // namespace
}  // namespace varneth
