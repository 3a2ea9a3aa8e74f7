#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_url.h"
#include "scan/file_entry.h"
#include "scan/folder_handle.h"

namespace tessik {
namespace platform {
struct ItemStat;
}

// Turns what the file system knows about an item into a FileEntry: one statx
// and one attribute-name list per item, attribute values only when present.
// Never opens a file's contents.
namespace MetadataReader {

struct LstatInfo {
    uint64_t inode = 0;
    uint64_t deviceID = 0;
    int64_t allocatedSize = 0;  // st_blocks * 512
    int64_t linkCount = 1;
};

// Attribute names (Linux allows only the user. namespace).
inline constexpr const char* whereFromUrlAttribute = "user.xdg.origin.url";
inline constexpr const char* whereFromsAttribute = "user.com.apple.metadata:kMDItemWhereFroms";
inline constexpr const char* screenCaptureAttribute = "user.com.apple.metadata:kMDItemIsScreenCapture";
inline constexpr const char* tagsAttribute = "user.xdg.tags";

// One entry per item directly in `folder`, hidden items included, in the order
// the file system lists them. Throws FsError (errno and path) when the folder
// cannot be listed; nothing partial is returned. A folder already open is
// read through its descriptor, whatever its path now leads to: walkers open
// every folder below a root themselves. A folder given by its URL alone is a
// granted one (a root), taken as the user gave it, a link to it followed; its
// path must be absolute with no "." or ".." (else EINVAL).
std::vector<FileEntry> entries(const FolderHandle& folder);
// Never fails: missing values take their defaults.
FileEntry entry(const FileUrl& item);

std::optional<LstatInfo> lstatInfo(const std::string& path);
std::optional<std::string> extendedAttribute(const std::string& path, const char* name);
// Whether the item `name` inside the open folder `folderFd` is a screenshot:
// its attribute says so, or without one its name. Never follows a link.
bool isScreenshotAt(int folderFd, const std::string& name);
std::optional<std::string> whereFrom(const std::string& path);

// The kind of the item at `path` named `name`, given its attribute-name list.
FileKind kindOf(std::string_view name, bool isDirectory, const std::string& path, std::string_view attributeNames);

// Builds an entry from a statx result already in hand (nullptr when it failed)
// and the item's attribute-name list. The walkers use this to avoid a second stat.
FileEntry entryFrom(FileUrl url, const platform::ItemStat* stat, std::string_view attributeNames);

}  // namespace MetadataReader
}  // namespace tessik
