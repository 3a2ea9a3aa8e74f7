#include "snapshots/snapshot_delta.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/text.h"

namespace tessik {

namespace {
constexpr std::array<std::string_view, 4> changeNames = {"new", "grown", "shrunk", "removed"};
}

std::string_view SnapshotDelta::Change::rawValue() const { return changeNames[value_]; }

std::optional<SnapshotDelta::Change> SnapshotDelta::Change::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < changeNames.size(); ++i)
        if (changeNames[i] == raw) return Change(static_cast<Value>(i));
    return std::nullopt;
}

size_t SnapshotDeltaHash::operator()(const SnapshotDelta& d) const noexcept {
    size_t h = std::hash<std::string>()(d.relativePath);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>()(d.change.rawValue()));
    mix(std::hash<int64_t>()(d.previousBytes));
    mix(std::hash<int64_t>()(d.currentBytes));
    return h;
}

const char* SnapshotDeltaException::what() const noexcept {
    return error_ == SnapshotDeltaError::rootMismatch ? "SnapshotDeltaError.rootMismatch"
                                                      : "SnapshotDeltaError.incompleteSnapshot";
}

namespace SnapshotDeltaEngine {

namespace {

// Answers "is this path an issue path, inside one, or a folder holding one"
// with a few hash lookups per path instead of a pass over every issue.
class IssueIndex {
public:
    IssueIndex(const ScanSnapshot& a, const ScanSnapshot& b) {
        for (const auto* s : {&a, &b})
            for (const auto& issue : s->issues) {
                std::string_view q = issue.relativePath;
                issues_.insert(q);
                for (size_t slash = q.find('/'); slash != std::string_view::npos; slash = q.find('/', slash + 1))
                    ancestors_.insert(q.substr(0, slash));
            }
    }

    bool affects(std::string_view path, bool isDirectory) const {
        if (issues_.empty()) return false;
        if (issues_.count(path)) return true;
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (issues_.count(path.substr(0, slash))) return true;
        return isDirectory && ancestors_.count(path);
    }

private:
    std::unordered_set<std::string_view> issues_;
    std::unordered_set<std::string_view> ancestors_;
};

using EntryMap = std::unordered_map<std::string_view, const SnapshotEntry*>;

EntryMap indexEntries(const ScanSnapshot& s) {
    EntryMap map;
    map.reserve(s.entries.size());
    // A path stored twice (only a hand-edited file holds one) counts once: the first wins.
    for (const auto& e : s.entries) map.emplace(e.relativePath, &e);
    return map;
}

void consider(const SnapshotEntry& entry, const EntryMap& previous, const EntryMap& current, const IssueIndex& issues,
              std::vector<SnapshotDelta>& out) {
    auto p = previous.find(entry.relativePath);
    auto c = current.find(entry.relativePath);
    const SnapshotEntry* prev = p == previous.end() ? nullptr : p->second;
    const SnapshotEntry* cur = c == current.end() ? nullptr : c->second;
    const SnapshotEntry* forIssues = cur ? cur : prev;
    if (issues.affects(entry.relativePath, forIssues->isDirectory)) return;
    int64_t before = prev ? prev->allocatedSize : 0;
    int64_t after = cur ? cur->allocatedSize : 0;
    if (before == after) return;
    SnapshotDelta::Change change = !prev ? SnapshotDelta::Change::new_
                                   : !cur ? SnapshotDelta::Change::removed
                                   : before > after ? SnapshotDelta::Change::shrunk
                                                    : SnapshotDelta::Change::grown;
    out.push_back(SnapshotDelta{entry.relativePath, change, before, after});
}

}  // namespace

std::vector<SnapshotDelta> deltas(const ScanSnapshot& from, const ScanSnapshot& to) {
    if (!from.isComplete || !to.isComplete) throw SnapshotDeltaException(SnapshotDeltaError::incompleteSnapshot);
    if (from.rootPath != to.rootPath) throw SnapshotDeltaException(SnapshotDeltaError::rootMismatch);
    EntryMap previous = indexEntries(from), current = indexEntries(to);
    IssueIndex issues(from, to);
    std::vector<SnapshotDelta> out;
    for (const auto& e : to.entries)
        if (current.at(e.relativePath) == &e) consider(e, previous, current, issues, out);
    for (const auto& e : from.entries)
        if (previous.at(e.relativePath) == &e && !current.count(e.relativePath))
            consider(e, previous, current, issues, out);
    sortDeltas(out);
    return out;
}

void sortDeltas(std::vector<SnapshotDelta>& deltas) {
    struct Keyed {
        std::string key;
        SnapshotDelta* delta;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(deltas.size());
    for (auto& d : deltas) keyed.push_back({Text::standardSortKey(d.relativePath), &d});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        int64_t ca = a.delta->byteChange(), cb = b.delta->byteChange();
        bool ga = ca >= 1, gb = cb >= 1;
        if (ga != gb) return ga;
        int64_t aa = ca < 0 ? -ca : ca, ab = cb < 0 ? -cb : cb;
        if (aa != ab) return aa > ab;
        return Text::compareWithSortKeys(a.key, a.delta->relativePath, b.key, b.delta->relativePath) < 0;
    });
    std::vector<SnapshotDelta> sorted;
    sorted.reserve(deltas.size());
    for (auto& k : keyed) sorted.push_back(std::move(*k.delta));
    deltas = std::move(sorted);
}

}  // namespace SnapshotDeltaEngine
}  // namespace tessik
