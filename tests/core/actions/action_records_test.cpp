/*
 * Checks that the trash and stash record types work as unordered_set keys. Each list is a first
 * value followed by variants that each change one field, and expectHashable requires every variant
 * to stay distinct and a copy of each to be found with the same hash.
 */
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "actions/stash_failure.h"
#include "actions/trash_failure.h"
#include "actions/trash_request.h"
#include "actions/trashed_item.h"

namespace tessik::test {
namespace {

// Each value differs from the first in one field only: all are told apart,
// and a copy of each is found (equal values hash alike).
template <typename T, typename Hash>
void expectHashable(const std::vector<T>& values) {
    // Values that compare equal collapse into one element, so the size check below fails if
    // equality ignores any field that differs.
    std::unordered_set<T, Hash> set(values.begin(), values.end());
    EXPECT_EQ(set.size(), values.size());
    for (const auto& value : values) {
        // A separate copy must still be found, so equality and hash depend on the fields, not on
        // which object is used.
        T copy = value;
        EXPECT_EQ(set.count(copy), 1u);
        EXPECT_EQ(Hash()(copy), Hash()(value));
    }
}

// The folder flag defaults to false; passing true gives a variant that differs in that flag alone.
FileUrl url(const char* path, bool folder = false) { return FileUrl::fromPath(path, folder); }

TEST(ActionRecords, TrashAndStashRecordsAreHashableOnEveryField) {
    using Kind = FileIdentity::Kind;
    // After the first entry, each of the six others changes exactly one of the URL path, folder
    // flag, the number, either identity number or the kind.
    expectHashable<TrashRequest, TrashRequestHash>({
        {url("/r/a"), 10, {1, 2, Kind::file}},
        {url("/r/a", true), 10, {1, 2, Kind::file}},
        {url("/r/b"), 10, {1, 2, Kind::file}},
        {url("/r/a"), 11, {1, 2, Kind::file}},
        {url("/r/a"), 10, {3, 2, Kind::file}},
        {url("/r/a"), 10, {1, 3, Kind::file}},
        {url("/r/a"), 10, {1, 2, Kind::symbolicLink}},
    });
    // The last entry changes only the sign of the number.
    expectHashable<TrashedItem, TrashedItemHash>({
        {url("/r/a"), url("/t/a"), 10},
        {url("/r/b"), url("/t/a"), 10},
        {url("/r/a"), url("/t/b"), 10},
        {url("/r/a"), url("/t/a", true), 10},
        {url("/r/a"), url("/t/a"), -10},
    });
    using TrashReason = TrashFailure::Reason;
    // Reasons differ either by kind or only by message ("full" against "busy").
    expectHashable<TrashFailure, TrashFailureHash>({
        {url("/r/a"), TrashReason::couldNotTrash("full")},
        {url("/r/b"), TrashReason::couldNotTrash("full")},
        {url("/r/a"), TrashReason::couldNotTrash("busy")},
        {url("/r/a"), TrashReason::couldNotRestore("full")},
        {url("/r/a"), TrashReason::missingFromTrash()},
        {url("/r/a"), TrashReason::destinationExists()},
    });
    using StashReason = StashFailure::Reason;
    expectHashable<StashFailure, StashFailureHash>({
        {url("/d/a"), StashReason::couldNotStash("full")},
        {url("/d/a", true), StashReason::couldNotStash("full")},
        {url("/d/a"), StashReason::couldNotStash("busy")},
        {url("/d/a"), StashReason::couldNotWriteJournal("full")},
        {url("/d/a"), StashReason::missingFromHoard()},
        {url("/d/a"), StashReason::destinationExists()},
    });
}

}  // namespace
}  // namespace tessik::test
