#include "actions/folder_listing.h"

#include <string>
#include <string_view>

namespace tessik::FolderListing {

std::vector<FileUrl> children(const FileUrl& folder, bool includeHidden) {
    platform::Directory directory = platform::Directory::open(folder.path());
    return children(directory, folder, includeHidden);
}

std::vector<FileUrl> children(platform::Directory& directory, const FileUrl& folder, bool includeHidden) {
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
