/*
 * Reads this process's mount table and answers which mount point holds a path. parse() turns
 * mountinfo text into MountEntry records, skipping lines it cannot read. mountPointFor() picks,
 * among entries with a given mount id, the longest mount point at or above a path.
 * volumeRootPath() gets the path's mount id from statx, walking up to the nearest existing folder
 * when needed, and falls back to the longest listed mount point above the path.
 */
#include "platform/mount_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik::platform {

namespace {

// mountinfo writes space, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        // A backslash counts as an escape only when three octal digits follow; "\040" gives 0*64 +
        // 4*8 + 0 = 32, a space. Any other backslash is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// False on empty text, trailing characters or overflow, so "12a" or "" reject the line.
bool parseNumber(std::string_view text, uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Only spaces separate fields, and runs of them yield no empty fields.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

struct ItemMount {
    uint64_t mountId = 0;
    bool isMountRoot = false;
    bool known = false;
};

// `follow` decides whether a final link is followed. known stays false when statx fails or reports
// no mount id; isMountRoot is only true when the kernel supports that attribute and sets it.
ItemMount statMount(const std::string& path, bool follow) {
    struct statx sx;
    int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    ItemMount m;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return m;
    m.known = true;
    m.mountId = sx.stx_mnt_id;
    m.isMountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return m;
}

}  // namespace

namespace MountTable {

std::vector<MountEntry> parse(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Moving past the newline; a last line without one sets pos beyond the text and ends the
        // loop.
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        auto fields = splitSpaces(line);
        // Seven fields are the fixed ones up to the mount options.
        if (fields.size() < 7) continue;
        MountEntry entry;
        if (!parseNumber(fields[0], entry.mountId) || !parseNumber(fields[1], entry.parentId)) continue;
        auto colon = fields[2].find(':');
        uint64_t major = 0, minor = 0;
        if (colon == std::string_view::npos || !parseNumber(fields[2].substr(0, colon), major) ||
            !parseNumber(fields[2].substr(colon + 1), minor))
            continue;
        entry.device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
        entry.root = unescape(fields[3]);
        entry.mountPoint = unescape(fields[4]);
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
        // Optional fields start at index 6 and end at "-"; the file system type follows it.
        // Without a "-", fsType stays empty and the entry is kept.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 < fields.size()) entry.fsType = unescape(fields[dash + 1]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// Files larger than 64 MiB are not read whole.
std::vector<MountEntry> read(const std::string& path) { return parse(readWholeFile(path, 64u << 20)); }

std::optional<std::string> mountPointFor(std::string_view path, uint64_t mountId, const std::vector<MountEntry>& mounts) {
    std::string standardized = PathText::standardize(path);
    const MountEntry* best = nullptr;
    for (const auto& m : mounts) {
        if (m.mountId != mountId || !PathText::isInside(standardized, m.mountPoint)) continue;
        if (!best || m.mountPoint.size() > best->mountPoint.size()) best = &m;
    }
    if (!best) return std::nullopt;
    return PathText::standardize(best->mountPoint);
}

std::string volumeRootPath(std::string_view path) {
    std::string standardized = PathText::standardize(path);
    // The root and the empty path are answered without reading the table.
    if (standardized.empty() || standardized == "/") return "/";
    std::vector<MountEntry> mounts;
    try {
        mounts = read();
    } catch (const FsError&) {
        return "/";
    }
    ItemMount item = statMount(standardized, false);
    std::string probe = standardized;
    // A missing item is answered for its nearest existing ancestor: for /mnt/a/b/c with only
    // /mnt/a present, probe stops at /mnt/a, now following links.
    while (!item.known && probe != "/") {
        probe = FileUrl::fromPath(probe).deletingLastPathComponent().path();
        item = statMount(probe, true);
    }
    if (item.known) {
        if (auto point = mountPointFor(standardized, item.mountId, mounts)) return *point;
        // No listed mount point carries that id (the path reached it through a link), but the item
        // itself is a mount's top, so it is the root.
        if (item.isMountRoot && probe == standardized) return standardized;
    }
    // Last resort: the longest listed mount point that is the path or above it.
    std::string longest = "/";
    for (const auto& m : mounts) {
        std::string point = PathText::standardize(m.mountPoint);
        if (PathText::isInside(standardized, point) && point.size() > longest.size()) longest = point;
    }
    return longest;
}

}  // namespace MountTable

}  // namespace tessik::platform
