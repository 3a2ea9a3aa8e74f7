/*
 * Keeps a running count and byte total of ticked findings. A finding whose path lies under another
 * counted finding's path is covered and adds no bytes. entries_ holds each counted finding by id
 * with its path, size and covered flag. idsByPath_ orders paths so that everything under a folder
 * is one key range. add and remove change one entry and recheck only the entries below its path.
 * setCovered is the only place uncoveredBytes_ changes, so the total always matches the flags.
 */
#include "screens/patrol/ticked_tally.h"

#include <limits>
#include <string_view>

namespace varneth {

void TickedTally::reset(const std::vector<tessik::ReviewFinding>& listed,
                        const std::unordered_set<std::string>& ticked) {
    clear();
    if (ticked.empty()) return;
    for (const tessik::ReviewFinding& finding : listed)
        if (ticked.count(finding.id)) add(finding);
}

void TickedTally::relist(const std::vector<tessik::ReviewFinding>& listed,
                         const std::unordered_set<std::string>& ticked) {
    if (ticked.empty()) {
        clear();
        return;
    }
    // The string_view keys point into listed's ids and stay valid only during this call.
    std::unordered_map<std::string_view, const tessik::ReviewFinding*> byId;
    byId.reserve(listed.size());
    for (const tessik::ReviewFinding& finding : listed) byId.emplace(finding.id, &finding);
    std::vector<std::string> gone;
    for (const auto& [id, entry] : entries_) {
        auto it = byId.find(id);
        // An entry leaves when its id is no longer listed or its path or size changed; the loop
        // below adds a changed one back with its new values. Ids are collected first because
        // remove erases from entries_, which is being iterated.
        if (it == byId.end() || it->second->url.path() != entry.path || it->second->allocatedSize != entry.size)
            gone.push_back(id);
    }
    for (const std::string& id : gone) remove(id);
    for (const tessik::ReviewFinding& finding : listed)
        if (ticked.count(finding.id)) add(finding);
}

bool TickedTally::insideAnother(const std::string& path) const {
    // The same walk as the selection's total: every leading folder of the path.
    const std::string_view view(path);
    // Each slash ends a leading folder: for "/a/b/c" the loop checks "/", "/a" and "/a/b". A
    // trailing slash stops the walk, so the path itself is never checked.
    for (size_t slash = view.find('/'); slash != std::string_view::npos; slash = view.find('/', slash + 1)) {
        if (slash + 1 == view.size()) break;
        const std::string_view folder = slash == 0 ? std::string_view("/") : view.substr(0, slash);
        if (idsByPath_.count(std::string(folder))) return true;
    }
    return false;
}

void TickedTally::setCovered(Entry& entry, bool covered) {
    if (entry.covered == covered) return;
    entry.covered = covered;
    // Only a real change reaches this line, so an entry's size is in the total exactly while it is
    // uncovered.
    uncoveredBytes_ += covered ? -__int128(entry.size) : __int128(entry.size);
}

void TickedTally::recheckBelow(const std::string& path) {
    // Paths that have `path` as a leading folder start with it and a slash;
    // the root "/" leads every absolute path.
    const std::string low = path == "/" ? path : path + '/';
    std::string high = low;
    high.back() = char('/' + 1);
    for (auto it = idsByPath_.lower_bound(low); it != idsByPath_.end() && it->first < high; ++it) {
        Entry& entry = entries_.at(it->second);
        // Rechecks against every counted path, because an entry may still lie inside some other
        // ancestor.
        setCovered(entry, insideAnother(entry.path));
    }
}

void TickedTally::add(const tessik::ReviewFinding& finding) {
    if (entries_.count(finding.id)) return;
    const std::string path = finding.url.path();
    const bool newPath = idsByPath_.count(path) == 0;
    Entry& entry = entries_[finding.id];
    entry.path = path;
    entry.size = finding.allocatedSize;
    // Starting as covered adds no bytes, so setCovered adds the size only when no ancestor is
    // counted.
    entry.covered = true;
    setCovered(entry, insideAnother(path));
    idsByPath_.emplace(path, finding.id);
    if (newPath) recheckBelow(path);
}

void TickedTally::remove(const std::string& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    const std::string path = it->second.path;
    // Marking the entry covered takes its bytes out of the total before the entry is erased.
    setCovered(it->second, true);
    entries_.erase(it);
    auto [first, last] = idsByPath_.equal_range(path);
    for (auto at = first; at != last; ++at)
        if (at->second == id) {
            idsByPath_.erase(at);
            break;
        }
    // Entries below are uncovered only once no counted finding remains at this path.
    if (idsByPath_.count(path) == 0) recheckBelow(path);
}

void TickedTally::clear() {
    entries_.clear();
    idsByPath_.clear();
    uncoveredBytes_ = 0;
}

int64_t TickedTally::bytes() const {
    // Sizes are never negative; a total past the largest count shows as that.
    if (uncoveredBytes_ > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (uncoveredBytes_ < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return int64_t(uncoveredBytes_);
}

}  // namespace varneth
