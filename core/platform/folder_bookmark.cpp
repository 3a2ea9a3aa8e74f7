#include "platform/folder_bookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw FsError::posix(errno, path);
    if (!S_ISDIR(st.st_mode)) throw FsError::posix(ENOTDIR, path);
    return std::string(header) + "\npath=" + PathText::percentEncodePath(path) +
           "\ndevice=" + std::to_string(static_cast<uint64_t>(st.st_dev)) +
           "\ninode=" + std::to_string(static_cast<uint64_t>(st.st_ino)) + "\n";
}

FileUrl resolve(std::string_view bookmark) {
    std::string_view text = bookmark, first, encoded, device, inode;
    uint64_t deviceNumber = 0, inodeNumber = 0;
    bool wellFormed = takeLine(text, header, first) && first.empty() && takeLine(text, "path=", encoded) &&
                      takeLine(text, "device=", device) && takeLine(text, "inode=", inode) && text.empty() &&
                      parseNumber(device, deviceNumber) && parseNumber(inode, inodeNumber);
    auto path = wellFormed ? PathText::percentDecode(encoded) : std::nullopt;
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos ||
        PathText::standardize(*path) != *path)
        throw FsError::posix(EINVAL, "bookmark data");
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) throw FsError::posix(errno, *path);
    if (!S_ISDIR(st.st_mode)) throw FsError::posix(ENOTDIR, *path);
    if (static_cast<uint64_t>(st.st_dev) != deviceNumber || static_cast<uint64_t>(st.st_ino) != inodeNumber)
        throw FsError::posix(ESTALE, *path);
    return FileUrl::fromPath(*path, true);
}

}  // namespace FolderBookmark

}  // namespace tessik::platform
