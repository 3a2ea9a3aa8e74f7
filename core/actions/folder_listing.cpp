/*
 * Lists a folder through an open platform::Directory and looks once at each child with `statAt`,
 * keeping errno when the look fails. `children` opens the folder by path and keeps only the URLs,
 * while `contents` hands the still-open descriptor back inside the listing.
 */
#include "actions/folder_listing.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "platform/listing.h"

namespace tessik::FolderListing {

std::vector<FileUrl> children(const FileUrl& folder, bool includeHidden) {
    FolderContents listed = contents(platform::Directory::open(folder.path()), folder, includeHidden);
    std::vector<FileUrl> out;
    out.reserve(listed.items.size());
    for (auto& item : listed.items) out.push_back(std::move(item.url));
    return out;
}

FolderContents contents(platform::Directory directory, const FileUrl& folder, bool includeHidden) {
    FolderContents out;
    std::string_view name;
    while (directory.next(name)) {
        // Hidden names are dropped before any look, so they cost no `statAt`.
        if (!includeHidden && name.front() == '.') continue;
        std::string own(name);
        platform::ItemStat stat;
        ListedItem item;
        // An item that could not be looked at is still listed, with no directory mark and size 0.
        if (!platform::statAt(directory.fd(), own.c_str(), stat)) item.lookError = errno;
        const bool isFolder = item.lookError == 0 && stat.isDirectory();
        if (item.lookError == 0 && !isFolder) item.size = stat.size;
        item.url = folder.appending(own, isFolder);
        out.items.push_back(std::move(item));
    }
    // The descriptor moves into the listing so that later reads use this same folder.
    out.folder = UniqueFd(directory.release());
    return out;
}

}  // namespace tessik::FolderListing
