/*
 * Tests how patrol timing and a realm's summary are derived: PatrolCadence's exact raw strings,
 * PatrolSchedule's next due date, and RealmSummaryBuilder's overdue rule, display name and totals
 * from a realm's history, plus the core's version string.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "review/patrol_cadence.h"
#include "review/patrol_schedule.h"
#include "review/realm_summary.h"
#include "review/realm_summary_builder.h"
#include "review/tessik_core_info.h"

namespace tessik {
namespace {

// A fixed instant keeps every case independent of the wall clock.
const Date now(800000000);

TEST(PatrolCadence, RawValuesRoundTripInDeclaredOrder) {
    const char* expected[] = {"off", "daily", "weekly", "standGuard"};
    ASSERT_EQ(PatrolCadence::allCases().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        PatrolCadence cadence = PatrolCadence::allCases()[i];
        EXPECT_EQ(cadence.rawValue(), expected[i]);
        EXPECT_EQ(PatrolCadence::fromRawValue(expected[i]), cadence);
    }
    // Four distinct hashed values show no two cases compare equal.
    std::unordered_set<PatrolCadence> distinct(PatrolCadence::allCases().begin(), PatrolCadence::allCases().end());
    EXPECT_EQ(distinct.size(), 4u);
}

TEST(PatrolCadence, OnlyExactRawValuesMakeACadence) {
    EXPECT_EQ(PatrolCadence::fromRawValue("weekly"), PatrolCadence::weekly);
    // Matching is exact: case-sensitive, with no trimming and no fallback for unknown words.
    for (const char* raw : {"Weekly", "", "WEEKLY", "weekly ", "standguard", "never"})
        EXPECT_FALSE(PatrolCadence::fromRawValue(raw).has_value()) << raw;
}

TEST(PatrolSchedule, NextDue) {
    const Date last = now.addingTimeInterval(-1000);
    struct Case {
        PatrolCadence cadence;
        std::optional<Date> last;
        std::optional<Date> expected;
    } cases[] = {
        {PatrolCadence::weekly, std::nullopt, now},
        {PatrolCadence::daily, std::nullopt, now},
        {PatrolCadence::daily, last, last.addingTimeInterval(86400)},
        {PatrolCadence::weekly, last, last.addingTimeInterval(604800)},
        {PatrolCadence::off, std::nullopt, std::nullopt},
        {PatrolCadence::off, last, std::nullopt},
        {PatrolCadence::standGuard, std::nullopt, std::nullopt},
        {PatrolCadence::standGuard, last, std::nullopt},
    };
    // A cadence that has never patrolled is due at once. After a patrol, the next one is due a day
    // (86400 s) or a week (604800 s) later. off and standGuard never get a due date.
    for (const auto& c : cases)
        EXPECT_EQ(PatrolSchedule::nextDue(c.cadence, c.last, now), c.expected) << c.cadence.rawValue();
}

TEST(RealmSummaryBuilder, OverdueExactlyAtTheDueDate) {
    struct Case {
        PatrolCadence cadence;
        std::optional<Date> last;
        bool overdue;
    } cases[] = {
        {PatrolCadence::daily, now.addingTimeInterval(-86400), true},
        {PatrolCadence::daily, now.addingTimeInterval(-86399), false},
        {PatrolCadence::daily, now.addingTimeInterval(-1e6), true},
        {PatrolCadence::weekly, now.addingTimeInterval(-604800), true},
        {PatrolCadence::weekly, now.addingTimeInterval(-604799), false},
        // Never patrolled: due for the automation, but not shown as overdue.
        {PatrolCadence::daily, std::nullopt, false},
        {PatrolCadence::weekly, std::nullopt, false},
        {PatrolCadence::off, now.addingTimeInterval(-1e8), false},
        {PatrolCadence::standGuard, now.addingTimeInterval(-1e8), false},
    };
    // Overdue once elapsed time reaches the interval: exactly 86400 s is overdue, 86399 s is not.
    // A realm never patrolled is not overdue, although nextDue makes it due now.
    for (const auto& c : cases)
        EXPECT_EQ(RealmSummaryBuilder::isOverdue(c.cadence, c.last, now), c.overdue)
            << c.cadence.rawValue() << " " << (c.last ? now.timeIntervalSince(*c.last) : -1);
}

TEST(RealmSummaryBuilder, DisplayName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/", "/"},
        {"/home/ana/Downloads", "Downloads"},
        {"/home/ana/Downloads/", "Downloads"},
        {"/media/ana/Photo 100%", "Photo 100%"},
        {"/home/ana/Dokumente/Über", "Über"},
    };
    // The last path component is used, with a trailing slash ignored. "/" stays "/", and
    // characters such as % or non-ASCII letters pass through unchanged.
    for (const auto& c : cases) EXPECT_EQ(RealmSummaryBuilder::displayName(c.path), c.name) << c.path;
}

TEST(RealmSummary, MemberwiseAndIdentifiedByPath) {
    // Fields in order are path, name, total bytes, findings count, last patrol and overdue; the id
    // is the path.
    RealmSummary summary{"/r", "r", 10, 2, now, true};
    EXPECT_EQ(summary.id(), "/r");
    EXPECT_EQ(summary.totalBytes, 10);
    EXPECT_EQ(summary.findingsCount, 2);
    EXPECT_EQ(summary.lastPatrolled, now);
    EXPECT_TRUE(summary.isOverdue);
}

TEST(TessikCoreInfo, Version) { EXPECT_EQ(TessikCoreInfo::version, "0.1.0"); }


TEST(RealmSummaryBuilder, SummaryFromHistory) {
    Grant grant{Uuid::random(), "/home/u/Projects", "bookmark", Date(0)};
    RealmHistory empty;
    RealmSummary none = RealmSummaryBuilder::summary(grant, empty, PatrolCadence::daily, Date(1e6));
    // Without a latest snapshot everything is zero or absent, and never being patrolled is not
    // overdue.
    EXPECT_EQ(none, (RealmSummary{"/home/u/Projects", "Projects", 0, 0, std::nullopt, false}));

    auto latest = std::make_shared<ScanSnapshot>();
    latest->rootPath = "/home/u/Projects";
    latest->capturedAt = Date(1000);
    latest->isComplete = true;
    // a/b lies inside folder a, so its 10 bytes must not be added a second time.
    latest->entries = {{"a", 10, std::nullopt, FileKind::folder, true},
                       {"a/b", 10, std::nullopt, FileKind::other, false},
                       {"c.txt", 5, std::nullopt, FileKind::document, false},
                       {"huge", INT64_MAX, std::nullopt, FileKind::other, false}};
    RealmHistory history;
    history.latestSnapshot = latest;
    history.findings.resize(3);
    // Exactly one day after capture, on a daily cadence, the realm is overdue; the findings count
    // is simply the history's finding count.
    RealmSummary s = RealmSummaryBuilder::summary(grant, history, PatrolCadence::daily, Date(1000 + 86400));
    // 10 + 5 + INT64_MAX would overflow.
    EXPECT_EQ(s.totalBytes, INT64_MAX);  // saturates instead of wrapping
    EXPECT_EQ(s.findingsCount, 3);
    EXPECT_EQ(s.lastPatrolled, Date(1000));
    EXPECT_TRUE(s.isOverdue);
    latest->entries.pop_back();
    // standGuard is never overdue, even after 1e9 seconds.
    s = RealmSummaryBuilder::summary(grant, history, PatrolCadence::standGuard, Date(1e9));
    EXPECT_EQ(s.totalBytes, 15);  // a/b is inside a, counted once
    EXPECT_FALSE(s.isOverdue);
}

}  // namespace
}  // namespace tessik
