/*
 * Names each FileBadge through a case table checked at compile time. A FileEntry is hashed by
 * folding in every field its defaulted operator== compares, so equal entries hash alike.
 */
#include "scan/file_entry.h"

#include <functional>

#include "foundation/raw_enum.h"

namespace tessik {

namespace {
constexpr RawCase<FileBadge> badgeNames[] = {{FileBadge::sparse, "sparse"},
                                             {FileBadge::cloned, "cloned"},
                                             {FileBadge::evicted, "evicted"},
                                             {FileBadge::regenerable, "regenerable"},
                                             {FileBadge::restricted, "restricted"}};
static_assert(isCaseTable(badgeNames));
}  // namespace

std::string_view rawValue(FileBadge badge) { return rawName(badgeNames, badge); }

std::optional<FileBadge> fileBadgeFromRawValue(std::string_view raw) { return caseNamed(badgeNames, raw); }

size_t FileEntryHash::operator()(const FileEntry& e) const noexcept {
    size_t h = FileUrlHash()(e.id);
    // This is the hash_combine pattern: each value is mixed into the running hash, so the order of
    // the mix calls changes the result.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Dates hash by their seconds since the reference date; an absent date mixes a fixed constant
    // instead.
    auto date = [&](const std::optional<Date>& d) {
        mix(d ? std::hash<double>()(d->timeIntervalSinceReferenceDate()) : 0x51);
    };
    mix(e.isDirectory);
    mix(e.isSymlink);
    mix(std::hash<int64_t>()(e.allocatedSize));
    mix(std::hash<int64_t>()(e.logicalSize));
    mix(static_cast<size_t>(e.kind));
    date(e.dateAdded);
    date(e.dateCreated);
    date(e.dateModified);
    date(e.dateLastOpened);
    mix(std::hash<uint64_t>()(e.inode));
    mix(std::hash<uint64_t>()(e.deviceID));
    mix(std::hash<uint64_t>()(e.mountID));
    mix(std::hash<int64_t>()(e.linkCount));
    // Mixes one bool per badge in enumerator order, covering all five badges.
    for (FileBadge b :
         {FileBadge::sparse, FileBadge::cloned, FileBadge::evicted, FileBadge::regenerable, FileBadge::restricted})
        mix(e.badges.contains(b));
    mix(e.whereFrom ? std::hash<std::string>()(*e.whereFrom) : 0x77);
    // Tags are mixed in stored order, which matches vector equality: the same tags in another
    // order may hash differently.
    for (const auto& t : e.tags) mix(std::hash<std::string>()(t));
    return h;
}

}  // namespace tessik
