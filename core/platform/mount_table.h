#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
    uint64_t mountId = 0;
    uint64_t parentId = 0;
    uint64_t device = 0;     // makedev(major, minor)
    std::string root;        // the folder of the file system that is mounted here
    std::string mountPoint;  // absolute, escapes undone
    std::string fsType;
};

namespace MountTable {

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parse(std::string_view text);
// Reads the mount table of this process; throws FsError.
std::vector<MountEntry> read(const std::string& path = "/proc/self/mountinfo");

// The mount point that holds `path` (standardised): the longest mount point
// that is `path` or one of its ancestors and whose mount id is `mountId`.
// Nothing when no such mount is listed.
std::optional<std::string> mountPointFor(std::string_view path, uint64_t mountId,
                                         const std::vector<MountEntry>& mounts);

// The root of the volume that holds `path`: the item itself is looked at
// without following a final link (a missing item is answered for its nearest
// existing ancestor), and its mount id picks the mount point. Where the path
// reaches its mount through a link, the item itself counts as a volume root
// when it is the top of a mount, else the longest listed mount point above it
// answers. "/" when nothing better is known.
std::string volumeRootPath(std::string_view path);

}  // namespace MountTable

}  // namespace tessik::platform
