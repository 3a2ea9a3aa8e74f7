#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "review/review_finding.h"

namespace varneth {

// The count and bytes of the ticked findings still listed, kept up to date one
// change at a time so a tick costs what it touches, not the whole list. The
// bytes follow the selection's rule: a ticked finding inside another ticked one
// counts with its outer item only. The result always equals a recount over the
// list (FindingsSelection::selectedBytes).
class TickedTally {
public:
    // Starts over from the listed findings and the ticked ids.
    void reset(const std::vector<tessik::ReviewFinding>& listed, const std::unordered_set<std::string>& ticked);
    // The list changed: findings gone leave the tally, ticked ones that came back join it.
    void relist(const std::vector<tessik::ReviewFinding>& listed, const std::unordered_set<std::string>& ticked);
    // A listed finding was ticked; a second add of the same id does nothing.
    void add(const tessik::ReviewFinding& finding);
    // A finding was unticked or left the list; an id not counted does nothing.
    void remove(const std::string& id);
    void clear();

    bool contains(const std::string& id) const { return entries_.count(id) > 0; }
    size_t count() const { return entries_.size(); }
    int64_t bytes() const;

private:
    struct Entry {
        std::string path;
        int64_t size = 0;
        bool covered = false;  // inside another counted finding
    };
    bool insideAnother(const std::string& path) const;
    // Rechecks the counted findings that `path` could contain.
    void recheckBelow(const std::string& path);
    void setCovered(Entry& entry, bool covered);

    std::unordered_map<std::string, Entry> entries_;
    // Counted findings by path (ordered, so those under a folder are one range).
    std::multimap<std::string, std::string> idsByPath_;
    __int128 uncoveredBytes_ = 0;
};

}  // namespace varneth
