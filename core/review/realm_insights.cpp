#include "review/realm_insights.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <span>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/saturating.h"
#include "foundation/text.h"
#include "review/path_filter.h"

namespace tessik::RealmInsights {

namespace {

// The user's calendar in the user's time zone, opened once per call.
class UserCalendar {
public:
    UserCalendar() {
        UErrorCode status = U_ZERO_ERROR;
        calendar_ = ucal_open(nullptr, 0, nullptr, UCAL_DEFAULT, &status);
        if (U_FAILURE(status)) calendar_ = nullptr;
    }
    ~UserCalendar() {
        if (calendar_) ucal_close(calendar_);
    }
    UserCalendar(const UserCalendar&) = delete;
    UserCalendar& operator=(const UserCalendar&) = delete;

    int64_t wholeDays(Date from, Date to) {
        double fromMillis = from.unixTime() * 1000.0, toMillis = to.unixTime() * 1000.0;
        // The calendar pins instants beyond a few million years instead of failing.
        constexpr double calendarRange = 1.8e17;
        if (calendar_ && std::abs(fromMillis) < calendarRange && std::abs(toMillis) < calendarRange) {
            UErrorCode status = U_ZERO_ERROR;
            ucal_setMillis(calendar_, fromMillis, &status);
            int32_t days = ucal_getFieldDifference(calendar_, toMillis, UCAL_DATE, &status);
            if (U_SUCCESS(status)) return days;
        }
        // Outside the calendar's range: whole periods of 24 hours, toward zero.
        double days = std::trunc(to.timeIntervalSince(from) / 86400.0);
        if (!(days == days)) return 0;
        constexpr double limit = 9.2e18;
        return int64_t(std::clamp(days, -limit, limit));
    }

private:
    UCalendar* calendar_ = nullptr;
};

// The folders already listed, and whether a path lies inside one of them.
class ChosenFolders {
public:
    void add(std::string_view path) {
        folders_.push_back(path);
        if (!set_.empty() || folders_.size() > linearLimit) set_.insert(path);
        if (folders_.size() == linearLimit + 1) set_.insert(folders_.begin(), folders_.end());
    }

    bool contains(std::string_view path) const {
        if (folders_.empty()) return false;
        if (set_.empty()) {
            for (std::string_view f : folders_)
                if (path.size() > f.size() && path[f.size()] == '/' && path.substr(0, f.size()) == f) return true;
            return false;
        }
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (set_.count(path.substr(0, slash))) return true;
        return false;
    }

private:
    static constexpr size_t linearLimit = 32;
    std::vector<std::string_view> folders_;
    std::unordered_set<std::string_view> set_;
};

struct Ranked {
    int64_t size;
    uint32_t index;
};

// The entries in heavy-list order, `limit` of them at most, skipping whatever
// lies inside a listed folder. Rather than sorting every entry, it takes the
// largest sizes a slice at a time (all entries of the slice's smallest size
// included, so each slice continues the full order exactly), drops what is
// already inside a listed folder, and sorts only the rest by path.
std::vector<const SnapshotEntry*> heaviest(std::span<const SnapshotEntry> entries, size_t limit) {
    std::vector<const SnapshotEntry*> picked;
    std::vector<Ranked> rest(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) rest[i] = {entries[i].allocatedSize, uint32_t(i)};
    ChosenFolders chosen;
    size_t slice = std::max<size_t>(64, 2 * limit);
    struct Keyed {
        int64_t size;
        uint32_t index;
        std::string key;
    };
    std::vector<Keyed> chunk;
    while (picked.size() < limit && !rest.empty()) {
        chunk.clear();
        auto take = [&](auto first, auto last) {
            for (auto it = first; it != last; ++it) {
                const SnapshotEntry& e = entries[it->index];
                if (!chosen.contains(e.relativePath())) chunk.push_back({it->size, it->index, {}});
            }
        };
        if (rest.size() <= slice) {
            take(rest.begin(), rest.end());
            rest.clear();
        } else {
            std::nth_element(rest.begin(), rest.begin() + std::ptrdiff_t(slice - 1), rest.end(),
                             [](const Ranked& a, const Ranked& b) { return a.size > b.size; });
            int64_t smallest = rest[slice - 1].size;
            auto split = std::partition(rest.begin(), rest.end(), [smallest](const Ranked& r) { return r.size < smallest; });
            take(split, rest.end());
            rest.erase(split, rest.end());
            slice *= 2;
        }
        for (auto& k : chunk) k.key = Text::standardSortKey(entries[k.index].relativePath());
        std::sort(chunk.begin(), chunk.end(), [&entries](const Keyed& a, const Keyed& b) {
            if (a.size != b.size) return a.size > b.size;
            int c = Text::compareWithSortKeys(a.key, entries[a.index].relativePath(), b.key, entries[b.index].relativePath());
            if (c != 0) return c < 0;
            return a.index < b.index;
        });
        for (const auto& k : chunk) {
            if (picked.size() >= limit) break;
            const SnapshotEntry& e = entries[k.index];
            if (chosen.contains(e.relativePath())) continue;
            if (e.isDirectory) chosen.add(e.relativePath());
            picked.push_back(&e);
        }
    }
    return picked;
}

}  // namespace

int64_t wholeDaysBetween(Date from, Date to) { return UserCalendar().wholeDays(from, to); }

std::vector<HeavyItem> heavyItems(const ScanSnapshot& snapshot, const ScanSnapshot* previous, int64_t limit) {
    std::vector<HeavyItem> result;
    if (limit <= 0 || snapshot.entries.empty()) return result;
    size_t cap = std::min<uint64_t>(uint64_t(limit), snapshot.entries.size());
    std::vector<const SnapshotEntry*> picked = heaviest(snapshot.entries, cap);

    // Previous sizes are only ever asked for the few listed paths.
    std::unordered_map<std::string_view, std::optional<int64_t>> previousSize;
    bool comparable = previous && !previous->entries.empty();
    if (comparable) {
        PathFilter filter(picked.size());
        for (const SnapshotEntry* e : picked) {
            previousSize.emplace(e->relativePath(), std::nullopt);
            filter.add(e->relativePath());
        }
        for (const auto& e : previous->entries) {
            if (!filter.mayContain(e.relativePath())) continue;
            auto it = previousSize.find(e.relativePath());
            // A path listed twice: the first entry stands for it.
            if (it != previousSize.end() && !it->second) it->second = e.allocatedSize;
        }
    }

    std::optional<UserCalendar> calendar;
    result.reserve(picked.size());
    for (const SnapshotEntry* e : picked) {
        HeavyItem item{std::string(e->relativePath()), std::string(e->relativePath()), e->allocatedSize, e->isDirectory, e->kind, std::nullopt, std::nullopt};
        if (comparable)
            if (const auto& before = previousSize.at(e->relativePath()))
                item.byteDeltaSincePrevious = saturatingSubtract(e->allocatedSize, *before);
        if (e->modifiedAt) {
            if (!calendar) calendar.emplace();
            item.daysUntouched = calendar->wholeDays(*e->modifiedAt, snapshot.capturedAt);
        }
        result.push_back(std::move(item));
    }
    return result;
}

}  // namespace tessik::RealmInsights
