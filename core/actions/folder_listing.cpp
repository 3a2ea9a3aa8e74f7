#include "actions/folder_listing.h"

#include <string>
#include <string_view>

#include "platform/listing.h"

namespace tessik::FolderListing {

std::vector<FileUrl> children(const FileUrl& folder, bool includeHidden) {
    const std::string& path = folder.path();
    platform::Directory directory = platform::Directory::open(path);
    std::vector<FileUrl> out;
    std::string_view name;
    while (directory.next(name)) {
        if (!includeHidden && name.front() == '.') continue;
        std::string own(name);
        platform::ItemStat stat;
        bool isFolder = platform::statAt(directory.fd(), own.c_str(), stat) && stat.isDirectory();
        out.push_back(folder.appending(own, isFolder));
    }
    return out;
}

}  // namespace tessik::FolderListing
