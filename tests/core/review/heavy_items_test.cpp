/*
 * Checks RealmInsights::heavyItems. It orders snapshot entries by allocated size, largest first,
 * breaking ties in file-browser path order. It skips anything inside a folder it has already
 * listed and stops at the limit. Each item gets its byte change against an optional previous
 * snapshot and its whole days since modification, counted by wholeDaysBetween in the default ICU
 * time zone. A randomized test compares the result with a plain sort-then-walk definition.
 */
#include <gtest/gtest.h>
#include <unicode/ucal.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "review/realm_insights.h"

using namespace tessik;

namespace {

// A fixed capture time keeps the day counts independent of the clock.
const Date captured = Date::fromUnix(1'800'000'000);

// Files have kind other and are not directories; the modification date is optional, and without
// one no day count is made.
SnapshotEntry file(std::string path, int64_t size, std::optional<Date> modified = std::nullopt) {
    return {std::move(path), size, modified, FileKind::other, false};
}
SnapshotEntry folder(std::string path, int64_t size) { return {std::move(path), size, std::nullopt, FileKind::folder, true}; }

// Builds a complete snapshot rooted at "/r", captured at the fixed time, with a fresh random id.
ScanSnapshot snap(std::vector<SnapshotEntry> entries) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.rootPath = "/r";
    s.capturedAt = captured;
    s.entries = std::move(entries);
    s.isComplete = true;
    return s;
}

std::vector<std::string> paths(const std::vector<HeavyItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.relativePath);
    return out;
}

using Paths = std::vector<std::string>;

}  // namespace

TEST(HeavyItems, SelectionTable) {
    struct Case {
        const char* name;
        std::vector<SnapshotEntry> entries;
        int64_t limit;
        Paths expected;
    } cases[] = {
        {"no entries", {}, 20, {}},
        {"a listed folder hides what it holds",
         {folder("d", 100'000'000), file("d/big", 90'000'000), file("other", 50'000'000)}, 20, {"d", "other"}},
        {"only folders hide: a file first does not stop a folder",
         {file("big", 200), folder("d", 100), file("d/x", 100), file("dx", 50)}, 20, {"big", "d", "dx"}},
        {"a folder's name as a prefix of a sibling hides nothing",
         {folder("a", 100), file("a/x", 90), file("ab", 80), file("a b", 70)}, 20, {"a", "ab", "a b"}},
        {"equal sizes in file-browser path order",
         {file("file10", 7), file("File2", 7), file("file1", 7)}, 20, {"file1", "File2", "file10"}},
        {"limit 0 and below give nothing", {file("a", 1)}, 0, {}},
        {"negative limit", {file("a", 1)}, -3, {}},
        {"a skipped folder hides nothing",
         {folder("d", 100), folder("d/e", 90), file("d/e/f", 90), file("x", 10)}, 20, {"d", "x"}},
    };
    // No previous snapshot is passed, so only selection and order are checked here.
    for (const auto& c : cases) EXPECT_EQ(paths(RealmInsights::heavyItems(snap(c.entries), nullptr, c.limit)), c.expected) << c.name;
}

TEST(HeavyItems, StopsAtTheLimit) {
    std::vector<SnapshotEntry> entries;
    // The sizes fall from 1000 to 971 in step with the index, so the 20 largest are f0 through
    // f19, in that order.
    for (int i = 0; i < 30; ++i) entries.push_back(file("f" + std::to_string(i), 1000 - i));
    auto items = RealmInsights::heavyItems(snap(entries), nullptr, 20);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items.front().relativePath, "f0");
    EXPECT_EQ(items.back().relativePath, "f19");
}

TEST(HeavyItems, ByteChangesAgainstThePreviousPatrol) {
    auto now = snap({file("grew", 300), file("shrank", 200), file("new", 100), file("same", 50)});
    // Changes are now minus before: grew 300 - 100 = 200, shrank 200 - 250 = -50, same 0. "new"
    // has no earlier entry, and "gone" exists only before, so it never becomes an item.
    auto before = snap({file("grew", 100), file("shrank", 250), file("same", 50), file("gone", 999)});
    struct Case {
        const char* name;
        const ScanSnapshot* previous;
        std::vector<std::optional<int64_t>> expected;
    };
    ScanSnapshot empty = snap({});
    Case cases[] = {
        {"no previous patrol", nullptr, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a previous patrol without entries", &empty, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a previous patrol", &before, {200, -50, std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        auto items = RealmInsights::heavyItems(now, c.previous, 20);
        ASSERT_EQ(paths(items), (Paths{"grew", "shrank", "new", "same"})) << c.name;
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].byteDeltaSincePrevious, c.expected[i]) << c.name << " " << items[i].relativePath;
    }
}

TEST(HeavyItems, ItemCarriesItsEntry) {
    SnapshotEntry d{"Apps/Tool.app", 5000, captured.addingTimeInterval(-36 * 3600.0), FileKind::application, true};
    auto items = RealmInsights::heavyItems(snap({d}), nullptr, 20);
    ASSERT_EQ(items.size(), 1u);
    // Id and path are both the relative path, there is no change without a previous snapshot, and
    // 36 hours before capture counts as one whole day.
    EXPECT_EQ(items[0], (HeavyItem{"Apps/Tool.app", "Apps/Tool.app", 5000, true, FileKind::application, std::nullopt, 1}));
}

TEST(HeavyItems, WholeDaysUntouched) {
    struct Case {
        double hoursBeforeCapture;
        std::optional<int64_t> expected;
    } cases[] = {
        {36, 1}, {23, 0}, {24, 1}, {0, 0}, {-36, -1}, {-23, 0}, {24 * 400 + 1, 400},
    };
    for (const auto& c : cases) {
        auto items = RealmInsights::heavyItems(snap({file("f", 1, captured.addingTimeInterval(-c.hoursBeforeCapture * 3600))}), nullptr, 20);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].daysUntouched, c.expected) << c.hoursBeforeCapture;
    }
    // An entry with no modification date gets no day count.
    auto items = RealmInsights::heavyItems(snap({file("f", 1)}), nullptr, 20);
    EXPECT_FALSE(items[0].daysUntouched);
    // Far outside any calendar: still a count, never a crash.
    EXPECT_EQ(RealmInsights::wholeDaysBetween(Date(-1e300), Date(0)), int64_t(9.2e18));
}

// Days follow the user's time zone: across a daylight-saving change, noon to
// noon is one day although only 23 hours pass.
TEST(HeavyItems, DaysFollowTheUsersTimeZone) {
    // Saves the current default zone so it can be restored; ucal_getDefaultTimeZone returns the
    // length and does not promise a terminating zero.
    UChar saved[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getDefaultTimeZone(saved, 128, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // A zone with a daylight-saving change, so that one calendar day can be 23 hours long.
    UChar berlin[] = {'E', 'u', 'r', 'o', 'p', 'e', '/', 'B', 'e', 'r', 'l', 'i', 'n', 0};
    ucal_setDefaultTimeZone(berlin, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // 2024-03-30 12:00 CET (11:00Z) to 2024-03-31 12:00 CEST (10:00Z).
    int64_t days = RealmInsights::wholeDaysBetween(Date::fromUnix(1711796400), Date::fromUnix(1711879200));
    // Terminates the saved name at its returned length before handing it back.
    saved[length] = 0;
    // Restores the zone before the expectations, so a failed check cannot leave the zone changed
    // for later tests.
    ucal_setDefaultTimeZone(saved, &status);
    EXPECT_EQ(days, 1);
    // After restoring, the same two instants are expected to give 0, which shows the count depends
    // on the default zone.
    EXPECT_EQ(RealmInsights::wholeDaysBetween(Date::fromUnix(1711796400), Date::fromUnix(1711879200)), 0);
}

// The selection against its plain definition (sort everything, walk, skip what
// lies inside a listed folder) on trees with many equal sizes, so that the
// slices and their ties are exercised.
TEST(HeavyItems, MatchesThePlainWalkOnGeneratedTrees) {
    // The fixed seed makes every generated tree the same from run to run.
    std::mt19937 rng(3);
    // The names mix case, numeric suffixes, a space and a non-ASCII letter, all of which the
    // file-browser comparison treats specially.
    const char* names[] = {"a", "B", "c10", "c9", "d d", "é"};
    for (int round = 0; round < 30; ++round) {
        std::vector<SnapshotEntry> entries;
        std::vector<std::string> used;
        int count = 50 + int(rng() % 800);
        for (int i = 0; i < count; ++i) {
            std::string p;
            int depth = 1 + int(rng() % 4);
            for (int d = 0; d < depth; ++d) p += (d ? "/" : "") + std::string(names[rng() % 6]);
            // Repeated paths are dropped, so each path appears once in a tree.
            if (std::find(used.begin(), used.end(), p) != used.end()) continue;
            used.push_back(p);
            // Only twelve sizes, all multiples of 4096, so many entries tie and the tie order gets
            // exercised.
            int64_t size = int64_t(rng() % 12) * 4096;
            entries.push_back(rng() % 3 == 0 ? folder(p, size) : file(p, size));
        }
        for (int64_t limit : {1, 5, 20, 100, 1000}) {
            auto got = paths(RealmInsights::heavyItems(snap(entries), nullptr, limit));

            std::vector<const SnapshotEntry*> order;
            for (const auto& e : entries) order.push_back(&e);
            // The stable sort keeps entry order wherever size and localized comparison both tie.
            std::stable_sort(order.begin(), order.end(), [](const SnapshotEntry* a, const SnapshotEntry* b) {
                if (a->allocatedSize != b->allocatedSize) return a->allocatedSize > b->allocatedSize;
                return Text::localizedStandardCompare(a->relativePath(), b->relativePath()) < 0;
            });
            Paths expected, chosen;
            for (const SnapshotEntry* e : order) {
                if (int64_t(expected.size()) >= limit) break;
                bool inside = false;
                // Being inside means starting with a chosen folder's path plus "/", so "a b" is
                // not inside "a".
                for (const auto& f : chosen) inside = inside || e->relativePath().rfind(f + "/", 0) == 0;
                if (inside) continue;
                // Only folders hide what lies below them; a listed file hides nothing.
                if (e->isDirectory) chosen.emplace_back(e->relativePath());
                expected.emplace_back(e->relativePath());
            }
            ASSERT_EQ(got, expected) << "round " << round << " limit " << limit;
        }
    }
}

TEST(HeavyItems, RepeatedPathsDoNotBreakIt) {
    auto now = snap({file("a", 5), folder("a", 5), file("a/x", 1)});
    auto before = snap({file("a", 1), file("a", 2)});
    // Folder "a" hides "a/x", which leaves the two "a" entries as items.
    auto items = RealmInsights::heavyItems(now, &before, 20);
    ASSERT_EQ(items.size(), 2u);
    // The change is 5 - 1, so the first "a" in the previous snapshot is the one compared against.
    EXPECT_EQ(items[0].byteDeltaSincePrevious, 4);
}
