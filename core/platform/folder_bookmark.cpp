#include "platform/folder_bookmark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "foundation/errors.h"

namespace tessik::platform {

namespace {

constexpr std::string_view header = "tessik-bookmark 1";

bool takeLine(std::string_view& text, std::string_view prefix, std::string_view& value) {
    auto end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.substr(0, prefix.size()) != prefix) return false;
    value = line.substr(prefix.size());
    return true;
}

struct FolderStat {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string birth;  // "<sec>.<nsec>", empty when unknown
};

// Follows a final link: a granted link stands for the folder it points to.
FolderStat statFolder(const std::string& path) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0)
        throw FsError::posix(errno, path);
    if (!S_ISDIR(sx.stx_mode)) throw FsError::posix(ENOTDIR, path);
    FolderStat st;
    st.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        char nsec[16];
        std::snprintf(nsec, sizeof nsec, "%09u", static_cast<unsigned>(sx.stx_btime.tv_nsec));
        st.birth = std::to_string(sx.stx_btime.tv_sec) + "." + nsec;
    }
    return st;
}

bool parseNumber(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

namespace FolderBookmark {

std::string make(const FileUrl& folder) {
    std::string path = PathText::standardize(folder.path());
    if (path.empty() || path.front() != '/') throw FsError::posix(EINVAL, folder.path());
    FolderStat st = statFolder(path);
    return std::string(header) + "\npath=" + PathText::percentEncodePath(path) +
           "\ndevice=" + std::to_string(st.device) + "\ninode=" + std::to_string(st.inode) + "\nbirth=" + st.birth +
           "\n";
}

namespace {

struct Record {
    std::string path;
    GrantedIdentity identity;
};

std::optional<Record> parse(std::string_view bookmark) {
    std::string_view text = bookmark, first, encoded, device, inode, birth;
    Record record;
    bool wellFormed = takeLine(text, header, first) && first.empty() && takeLine(text, "path=", encoded) &&
                      takeLine(text, "device=", device) && takeLine(text, "inode=", inode) &&
                      takeLine(text, "birth=", birth) && text.empty() && parseNumber(device, record.identity.device) &&
                      parseNumber(inode, record.identity.inode);
    auto path = wellFormed ? PathText::percentDecode(encoded) : std::nullopt;
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos ||
        PathText::standardize(*path) != *path)
        return std::nullopt;
    record.path = std::move(*path);
    record.identity.birth = std::string(birth);
    return record;
}

}  // namespace

std::optional<GrantedIdentity> identity(std::string_view bookmark) {
    auto record = parse(bookmark);
    if (!record) return std::nullopt;
    return record->identity;
}

FileUrl resolve(std::string_view bookmark) {
    auto record = parse(bookmark);
    if (!record) throw FsError::posix(EINVAL, "bookmark data");
    FolderStat st = statFolder(record->path);
    const GrantedIdentity& granted = record->identity;
    bool birthDiffers = !granted.birth.empty() && !st.birth.empty() && granted.birth != st.birth;
    if (st.device != granted.device || st.inode != granted.inode || birthDiffers)
        throw FsError::posix(ESTALE, record->path);
    return FileUrl::fromPath(record->path, true);
}

}  // namespace FolderBookmark

}  // namespace tessik::platform
