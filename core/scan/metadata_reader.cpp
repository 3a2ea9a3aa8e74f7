#include "scan/metadata_reader.h"

#include <fcntl.h>

#include <cerrno>

#include "foundation/errors.h"
#include "platform/listing.h"
#include "platform/property_list.h"
#include "platform/xattr.h"

namespace tessik::MetadataReader {

namespace xattr = platform::xattr;

namespace {

bool nameLooksLikeScreenshot(std::string_view name) { return name.substr(0, 11) == "Screenshot "; }

bool screenshotFrom(const std::string& path, std::string_view name, std::string_view attributeNames) {
    if (xattr::listHas(attributeNames, screenCaptureAttribute)) {
        if (auto value = xattr::get(path.c_str(), screenCaptureAttribute)) {
            auto decoded = platform::decodePropertyList(*value);
            if (auto* flag = std::get_if<bool>(&decoded)) return *flag;
        }
    }
    return nameLooksLikeScreenshot(name);
}

std::optional<std::string> whereFromWith(const std::string& path, std::string_view attributeNames) {
    if (xattr::listHas(attributeNames, whereFromUrlAttribute)) {
        if (auto value = xattr::get(path.c_str(), whereFromUrlAttribute)) return value;
    }
    if (xattr::listHas(attributeNames, whereFromsAttribute)) {
        if (auto value = xattr::get(path.c_str(), whereFromsAttribute)) {
            auto decoded = platform::decodePropertyList(*value);
            if (auto* list = std::get_if<std::vector<std::string>>(&decoded); list && !list->empty())
                return list->front();
        }
    }
    return std::nullopt;
}

std::vector<std::string> tagsWith(const std::string& path, std::string_view attributeNames) {
    std::vector<std::string> tags;
    if (!xattr::listHas(attributeNames, tagsAttribute)) return tags;
    auto value = xattr::get(path.c_str(), tagsAttribute);
    if (!value) return tags;
    size_t i = 0;
    while (i <= value->size()) {
        size_t end = value->find(',', i);
        if (end == std::string::npos) end = value->size();
        std::string tag = value->substr(i, end - i);
        if (!tag.empty()) tags.push_back(std::move(tag));
        i = end + 1;
    }
    return tags;
}

// A folder given by its URL alone is a granted one, the root of a walk: it is
// taken as the user gave it, a link to it followed. The URL must name it
// plainly; a relative path, or one with "." or "..", could lead anywhere.
platform::Directory openGranted(const FileUrl& folder) {
    const std::string& path = folder.path();
    if (path.empty() || path.front() != '/' || PathText::standardize(path) != path)
        throw FsError::posix(EINVAL, path);
    return platform::Directory::open(path);
}

}  // namespace

FileKind kindOf(std::string_view name, bool isDirectory, const std::string& path, std::string_view attributeNames) {
    bool screenshot = attributeNames.empty() ? nameLooksLikeScreenshot(name) : screenshotFrom(path, name, attributeNames);
    return FileKind::classify(name, isDirectory, screenshot);
}

FileEntry entryFrom(FileUrl url, const platform::ItemStat* st, std::string_view attributeNames) {
    FileEntry e;
    const std::string& path = url.path();
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (st) {
        e.isDirectory = st->isDirectory();
        e.isSymlink = st->isSymlink();
        e.logicalSize = e.isDirectory ? 0 : st->size;
        e.inode = st->inode;
        e.deviceID = st->device;
        e.mountID = st->mountId;
        e.linkCount = static_cast<int64_t>(st->linkCount);
        e.allocatedSize = e.isDirectory ? 0 : st->blocks * 512;
        e.dateCreated = st->birth;
        e.dateModified = st->modified;
        // Listing a folder sets its access time (our own patrols and browsing
        // do), so a folder's says nothing of its user: folders are undated.
        if (!e.isDirectory) e.dateLastOpened = st->accessed;
    }
    e.kind = kindOf(name, e.isDirectory, path, attributeNames);
    if (!e.isDirectory && e.logicalSize > 65536 && e.allocatedSize < e.logicalSize / 2)
        e.badges.insert(FileBadge::sparse);
    // No Linux file system reports cloud eviction, so `evicted` is never set here.
    if (!attributeNames.empty()) {
        e.whereFrom = whereFromWith(path, attributeNames);
        e.tags = tagsWith(path, attributeNames);
    }
    e.id = std::move(url);
    return e;
}

std::vector<FileEntry> entries(const FolderHandle& handle) {
    const FileUrl& folder = handle.url();
    platform::Directory dir = handle.fd() < 0 ? openGranted(folder) : [&] {
        // A descriptor of our own, so the caller's stays where it is.
        int fd = ::openat(handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw FsError::posix(errno, folder.path());
        return platform::Directory::adopt(fd, folder.path());
    }();
    // Counting the names first costs a few more getdents calls but lets the
    // entries be placed once, instead of copied through every doubling.
    std::string_view name;
    size_t count = 0;
    while (dir.next(name)) ++count;
    dir.rewind();
    std::vector<FileEntry> out;
    out.reserve(count);
    std::string path = folder.path();
    if (path.empty() || path.back() != '/') path += '/';
    const size_t base = path.size();
    platform::ItemStat st;
    while (dir.next(name)) {
        path.resize(base);
        path.append(name);
        bool ok = platform::statAt(dir.fd(), name.data(), st);
        std::string attributeNames = xattr::listNamesAt(dir.fd(), name.data(), path.c_str());
        out.push_back(entryFrom(FileUrl::fromPath(path), ok ? &st : nullptr, attributeNames));
    }
    return out;
}

FileEntry entry(const FileUrl& item) {
    platform::ItemStat st;
    bool ok = platform::statAt(AT_FDCWD, item.path().c_str(), st);
    std::string attributeNames = xattr::listNames(item.path().c_str());
    return entryFrom(item, ok ? &st : nullptr, attributeNames);
}

std::optional<LstatInfo> lstatInfo(const std::string& path) {
    platform::ItemStat st;
    if (!platform::statAt(AT_FDCWD, path.c_str(), st)) return std::nullopt;
    return LstatInfo{st.inode, st.device, st.blocks * 512, static_cast<int64_t>(st.linkCount)};
}

std::optional<std::string> extendedAttribute(const std::string& path, const char* name) {
    return xattr::get(path.c_str(), name);
}

bool isScreenshotAt(int folderFd, const std::string& name) {
    if (auto value = xattr::getAt(folderFd, name.c_str(), screenCaptureAttribute)) {
        auto decoded = platform::decodePropertyList(*value);
        if (auto* flag = std::get_if<bool>(&decoded)) return *flag;
    }
    return nameLooksLikeScreenshot(name);
}

std::optional<std::string> whereFrom(const std::string& path) {
    return whereFromWith(path, xattr::listNames(path.c_str()));
}

}  // namespace tessik::MetadataReader
