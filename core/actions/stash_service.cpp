#include "actions/stash_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>

#include "actions/file_action_errors.h"
#include "actions/folder_listing.h"
#include "actions/path_safety.h"
#include "foundation/errors.h"
#include "platform/move_no_replace.h"

namespace tessik {

using FileActionErrors::attempt;

StashService::StashService()
    : StashService(defaultContentsOfDirectory, defaultFileExists, defaultCreateDirectory, defaultMoveItem,
                   defaultWriteJournal, defaultReadJournal, Date::now, defaultDateNamer, PathSafety::volumeRoot) {}

StashService::StashService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                           CreateDirectoryFunction createDirectory, MoveItemFunction moveItem,
                           WriteJournalFunction writeJournal, ReadJournalFunction readJournal, NowFunction now,
                           DateNamerFunction dateNamer, VolumeRootFunction volumeRoot)
    : contentsOfDirectory_(std::move(contentsOfDirectory)),
      fileExists_(std::move(fileExists)),
      createDirectory_(std::move(createDirectory)),
      moveItem_(std::move(moveItem)),
      writeJournal_(std::move(writeJournal)),
      readJournal_(std::move(readJournal)),
      now_(std::move(now)),
      dateNamer_(std::move(dateNamer)),
      volumeRoot_(std::move(volumeRoot)) {}

std::vector<FileUrl> StashService::candidates(const std::vector<FileUrl>& listed) const {
    std::vector<FileUrl> out;
    for (const auto& item : listed) {
        bool isHoard = false;
        try {
            isHoard = readJournal_(item).has_value();
        } catch (...) {
        }
        if (!isHoard) out.push_back(item);
    }
    // Plain byte order of the names: "B.txt" before "a.txt".
    std::stable_sort(out.begin(), out.end(), [](const FileUrl& a, const FileUrl& b) {
        return a.lastPathComponent() < b.lastPathComponent();
    });
    return out;
}

std::string StashService::hoardName(const FileUrl& folder, const std::vector<FileUrl>& listed) const {
    std::unordered_set<std::string> taken;
    for (const auto& item : listed) taken.insert(item.lastPathComponent());
    std::string base = folder.lastPathComponent() + " Hoard \u2014 " + dateNamer_(now_());
    return uniqueName(base, taken);
}

StashOperation StashService::stash(const FileUrl& folderUrl, const FileUrl& authorizedRoot) const {
    FileUrl folder = folderUrl.standardized();
    FileUrl root = authorizedRoot.standardized();
    StashOperation operation;
    auto refuse = [&](const FileUrl& url, StashFailure::Reason reason) {
        operation.failures.push_back({url, std::move(reason)});
        return operation;
    };

    if (!PathSafety::isInside(folder, root)) return refuse(folder, StashFailure::Reason::outsideAuthorizedRoot());
    // Anything the volume-root lookup throws must not let a protected folder through.
    bool isProtected = true;
    try {
        isProtected = PathSafety::isProtectedLocation(folder, volumeRoot_(folder));
    } catch (...) {
    }
    if (isProtected) return refuse(folder, StashFailure::Reason::protectedLocation());

    std::vector<FileUrl> listed;
    if (auto error = attempt([&] { listed = contentsOfDirectory_(folder); }))
        return refuse(folder, StashFailure::Reason::couldNotStash(*error));

    std::vector<FileUrl> loose = candidates(listed);
    if (loose.empty()) return operation;

    FileUrl hoard = folder.appending(hoardName(folder, listed), true);
    if (auto error = attempt([&] { createDirectory_(hoard); }))
        return refuse(hoard, StashFailure::Reason::couldNotStash(*error));
    operation.hoardFolder = hoard;

    for (const auto& item : loose) {
        FileUrl destination = hoard.appending(item.lastPathComponent(), item.hasDirectoryPath());
        if (auto error = attempt([&] { moveItem_(item, destination); }))
            operation.failures.push_back({item, StashFailure::Reason::couldNotStash(*error)});
        else
            operation.moved.push_back({item, destination});
    }

    if (!operation.moved.empty()) {
        StashJournalFile journal{hoard, operation.moved, Date()};
        if (auto error = attempt([&] {
                journal.createdAt = now_();
                writeJournal_(journal, hoard);
            }))
            operation.failures.push_back({hoard, StashFailure::Reason::couldNotWriteJournal(*error)});
    }
    return operation;
}

StashRestoreOperation StashService::restore(const std::vector<StashedItem>& items) const {
    StashRestoreOperation operation;
    auto exists = [&](const FileUrl& url, bool whenUnknown) {
        try {
            return fileExists_(url);
        } catch (...) {
            return whenUnknown;
        }
    };
    for (const auto& item : items) {
        // An unknown answer counts as occupied: never risk moving over something.
        if (exists(item.originalURL, true)) {
            operation.failures.push_back({item.originalURL, StashFailure::Reason::destinationExists()});
            continue;
        }
        if (!exists(item.stashedURL, false)) {
            operation.failures.push_back({item.stashedURL, StashFailure::Reason::missingFromHoard()});
            continue;
        }
        if (auto error = attempt([&] { moveItem_(item.stashedURL, item.originalURL); }))
            operation.failures.push_back({item.originalURL, StashFailure::Reason::couldNotRestore(*error)});
        else
            operation.restored.push_back(item);
    }
    return operation;
}

int StashService::stashableCount(const FileUrl& folderUrl) const {
    std::vector<FileUrl> listed;
    if (attempt([&] { listed = contentsOfDirectory_(folderUrl.standardized()); })) return 0;
    return static_cast<int>(candidates(listed).size());
}

std::string StashService::proposedHoardName(const FileUrl& folderUrl) const {
    FileUrl folder = folderUrl.standardized();
    std::vector<FileUrl> listed;
    if (attempt([&] { listed = contentsOfDirectory_(folder); })) listed.clear();
    return hoardName(folder, listed);
}

std::string StashService::uniqueName(const std::string& name, const std::unordered_set<std::string>& taken) {
    if (!taken.count(name)) return name;
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!taken.count(candidate)) return candidate;
    }
}

std::vector<FileUrl> StashService::defaultContentsOfDirectory(const FileUrl& folder) {
    return FolderListing::children(folder, false);
}

bool StashService::defaultFileExists(const FileUrl& url) {
    struct stat st {};
    return !url.path().empty() && ::lstat(url.path().c_str(), &st) == 0;
}

void StashService::defaultCreateDirectory(const FileUrl& folder) {
    if (::mkdir(folder.path().c_str(), 0777) != 0) throw FsError::posix(errno, folder.path());
}

void StashService::defaultMoveItem(const FileUrl& from, const FileUrl& to) {
    platform::moveItemNoReplace(from.path(), to.path());
}

void StashService::defaultWriteJournal(const StashJournalFile& journal, const FileUrl& folder) {
    journal.write(folder, journalFileName);
}

std::optional<StashJournalFile> StashService::defaultReadJournal(const FileUrl& folder) {
    try {
        return StashJournalFile::read(folder, journalFileName);
    } catch (...) {
        return std::nullopt;
    }
}

std::string StashService::defaultDateNamer(Date date) {
    // The abbreviations of British English locale data.
    static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    double unix = date.unixTime();
    std::time_t seconds = std::fabs(unix) < 1e15 ? static_cast<std::time_t>(std::floor(unix)) : 0;
    std::tm local {};
    ::tzset();
    if (!::localtime_r(&seconds, &local)) {
        seconds = 0;
        ::gmtime_r(&seconds, &local);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %04d", local.tm_mday, months[local.tm_mon], local.tm_year + 1900);
    return text;
}

}  // namespace tessik
