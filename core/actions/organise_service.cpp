#include "actions/organise_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "actions/file_action_errors.h"
#include "actions/folder_listing.h"
#include "actions/folder_name.h"
#include "actions/organise_defaults.h"
#include "actions/path_safety.h"
#include "foundation/errors.h"
#include "platform/move_no_replace.h"
#include "scan/metadata_reader.h"

namespace tessik {

using FileActionErrors::attempt;

namespace {

// A name that marks a stash's Hoard folder (or anything named like one).
constexpr std::string_view hoardMark = " Hoard \u2014 ";

int64_t saturatingAdd(int64_t total, int64_t value) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(total, value, &sum)) return sum;
    return value > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

OrganiseService::OrganiseService()
    : OrganiseService(defaultContentsOfDirectory, defaultFileExists, defaultCreateDirectory, defaultMoveItem,
                      defaultWriteJournal, defaultKindOf, defaultFileSize, PathSafety::volumeRoot, Date::now) {}

OrganiseService::OrganiseService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                                 CreateDirectoryFunction createDirectory, MoveItemFunction moveItem,
                                 WriteJournalFunction writeJournal, KindFunction kindOf, FileSizeFunction fileSize,
                                 VolumeRootFunction volumeRoot, NowFunction now)
    : OrganiseService(std::move(contentsOfDirectory), std::move(fileExists), std::move(createDirectory),
                      std::move(moveItem), std::move(writeJournal), std::move(kindOf), std::move(fileSize),
                      std::move(volumeRoot), std::move(now), defaultIsSymbolicLink, defaultResolvedPath) {}

OrganiseService::OrganiseService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                                 CreateDirectoryFunction createDirectory, MoveItemFunction moveItem,
                                 WriteJournalFunction writeJournal, KindFunction kindOf, FileSizeFunction fileSize,
                                 VolumeRootFunction volumeRoot, NowFunction now,
                                 IsSymbolicLinkFunction isSymbolicLink, ResolvedPathFunction resolvedPath)
    : contentsOfDirectory_(std::move(contentsOfDirectory)),
      fileExists_(std::move(fileExists)),
      createDirectory_(std::move(createDirectory)),
      moveItem_(std::move(moveItem)),
      writeJournal_(std::move(writeJournal)),
      kindOf_(std::move(kindOf)),
      fileSize_(std::move(fileSize)),
      volumeRoot_(std::move(volumeRoot)),
      now_(std::move(now)),
      isSymbolicLink_(std::move(isSymbolicLink)),
      resolvedPath_(std::move(resolvedPath)) {}

OrganisePlan OrganiseService::plan(const FileUrl& realmUrl, const FileUrl& authorizedRoot,
                                   const Overrides& overrides) const {
    OrganisePlan plan;
    plan.realm = realmUrl.standardized();
    FileUrl root = authorizedRoot.standardized();
    if (!PathSafety::isInside(plan.realm, root)) return plan;
    bool isProtected = true;
    try {
        isProtected = PathSafety::isProtectedLocation(plan.realm, volumeRoot_(plan.realm));
    } catch (...) {
    }
    if (isProtected) return plan;

    std::vector<FileUrl> listed;
    if (attempt([&] { listed = contentsOfDirectory_(plan.realm); })) return plan;

    auto nameFor = [&](FileKind kind) {
        auto found = overrides.find(kind);
        return found != overrides.end() ? found->second : std::string(OrganiseDefaults::folderName(kind));
    };
    std::unordered_set<std::string> categoryNames;
    for (FileKind kind : FileKind::allCases())
        if (kind != FileKind::folder) categoryNames.insert(nameFor(kind));

    std::array<std::vector<FileUrl>, FileKind::count> byKind;
    for (const auto& item : listed) {
        std::string name = item.lastPathComponent();
        if (name.empty() || name.front() == '.') continue;
        if (name.find(hoardMark) != std::string::npos) continue;
        if (categoryNames.count(name)) continue;
        FileKind kind = FileKind::folder;
        try {
            kind = kindOf_(item);
        } catch (...) {
            continue;  // what cannot be told is not filed
        }
        if (kind == FileKind::folder) continue;
        byKind[kind].push_back(item);
    }

    for (FileKind kind : FileKind::allCases()) {
        auto& files = byKind[kind];
        if (files.empty()) continue;
        std::stable_sort(files.begin(), files.end(), [](const FileUrl& a, const FileUrl& b) {
            return a.lastPathComponent() < b.lastPathComponent();
        });
        int64_t total = 0;
        for (const auto& file : files) {
            int64_t size = 0;
            try {
                size = fileSize_(file);
            } catch (...) {
            }
            total = saturatingAdd(total, size);
        }
        plan.moves.push_back({kind, nameFor(kind), std::move(files), total});
    }
    return plan;
}

std::optional<std::string> OrganiseService::refusalFor(const FileUrl& file, const FileUrl& realm,
                                                       const std::optional<std::string>& realmResolved) const {
    // Only the folder's own children are filed, named by plain paths: a ".."
    // could lead anywhere once links are followed.
    if (file.path() != PathText::standardize(file.path()) || file.path() == realm.path() ||
        !file.deletingLastPathComponent().samePath(realm))
        return "The item is not directly inside the folder being organised.";
    bool present = false;
    try {
        present = fileExists_(file);
    } catch (...) {
    }
    if (!present) return "The item is no longer there.";
    bool isLink = true;
    try {
        isLink = isSymbolicLink_(file);
    } catch (...) {
    }
    if (isLink) {
        std::optional<std::string> target;
        try {
            target = resolvedPath_(file);
        } catch (...) {
        }
        if (!realmResolved || !target || !PathText::isInside(*target, *realmResolved))
            return "The item is a link to a place outside the folder being organised.";
    }
    return std::nullopt;
}

StashOperation OrganiseService::apply(const OrganisePlan& plan, const FileUrl& authorizedRoot) const {
    FileUrl realm = plan.realm.standardized();
    FileUrl root = authorizedRoot.standardized();
    StashOperation operation;
    if (!PathSafety::isInside(realm, root)) {
        operation.failures.push_back({realm, StashFailure::Reason::outsideAuthorizedRoot()});
        return operation;
    }
    bool isProtected = true;
    try {
        isProtected = PathSafety::isProtectedLocation(realm, volumeRoot_(realm));
    } catch (...) {
    }
    if (isProtected) {
        operation.failures.push_back({realm, StashFailure::Reason::protectedLocation()});
        return operation;
    }
    if (plan.moves.empty()) return operation;
    operation.hoardFolder = realm;

    auto exists = [&](const FileUrl& url) {
        try {
            return fileExists_(url);
        } catch (...) {
            return true;  // unknown: never risk moving over something
        }
    };
    std::optional<std::string> realmResolved;
    try {
        realmResolved = resolvedPath_(realm);
    } catch (...) {
    }

    for (const auto& move : plan.moves) {
        auto failAll = [&](const std::string& message) {
            for (const auto& file : move.files)
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(message)});
        };
        if (!FolderName::isUsable(move.destinationFolderName)) {
            failAll("The folder name is not usable: it must be one name, not empty, \".\" or \"..\", without "
                    "\"/\", and at most 255 bytes long.");
            continue;
        }
        FileUrl destination = realm.appending(move.destinationFolderName, true);
        if (exists(destination)) {
            bool isLink = true;
            try {
                isLink = isSymbolicLink_(destination);
            } catch (...) {
            }
            if (isLink) {
                failAll("The folder " + destination.path() + " is a symbolic link; nothing is filed through it.");
                continue;
            }
        } else if (auto error = attempt([&] { createDirectory_(destination); })) {
            failAll(*error);
            continue;
        }

        for (const auto& file : move.files) {
            if (auto refusal = refusalFor(file, realm, realmResolved)) {
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(*refusal)});
                continue;
            }
            FileUrl target = destination.appending(file.lastPathComponent(), file.hasDirectoryPath());
            if (exists(target)) {
                operation.failures.push_back({file, StashFailure::Reason::destinationExists()});
                continue;
            }
            if (auto error = attempt([&] { moveItem_(file, target); }))
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(*error)});
            else
                operation.moved.push_back({file, target});
        }
    }

    if (!operation.moved.empty()) {
        StashJournalFile journal{realm, operation.moved, Date()};
        if (auto error = attempt([&] {
                journal.createdAt = now_();
                writeJournal_(journal, realm);
            }))
            operation.failures.push_back({realm, StashFailure::Reason::couldNotWriteJournal(*error)});
    }
    return operation;
}

std::vector<FileUrl> OrganiseService::defaultContentsOfDirectory(const FileUrl& folder) {
    return FolderListing::children(folder, true);
}

bool OrganiseService::defaultFileExists(const FileUrl& url) {
    struct stat st {};
    return !url.path().empty() && ::lstat(url.path().c_str(), &st) == 0;
}

void OrganiseService::defaultCreateDirectory(const FileUrl& folder) {
    if (::mkdir(folder.path().c_str(), 0777) != 0) throw FsError::posix(errno, folder.path());
}

void OrganiseService::defaultMoveItem(const FileUrl& from, const FileUrl& to) {
    platform::moveItemNoReplace(from.path(), to.path());
}

void OrganiseService::defaultWriteJournal(const StashJournalFile& journal, const FileUrl& folder) {
    journal.write(folder, OrganiseDefaults::journalFileName);
}

FileKind OrganiseService::defaultKindOf(const FileUrl& item) {
    struct stat st {};
    bool isDirectory = ::lstat(item.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return FileKind::classify(item.lastPathComponent(), isDirectory, MetadataReader::isScreenshot(item));
}

int64_t OrganiseService::defaultFileSize(const FileUrl& item) {
    struct stat st {};
    if (::lstat(item.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool OrganiseService::defaultIsSymbolicLink(const FileUrl& url) {
    struct stat st {};
    return ::lstat(url.path().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> OrganiseService::defaultResolvedPath(const FileUrl& url) {
    char* resolved = ::realpath(url.path().c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

}  // namespace tessik
