/*
 * Plans and performs an organise run through the injected FileOperations. `plan` lists the folder
 * and groups its visible loose items by kind into proposed subfolders. `apply` reuses or creates
 * each subfolder, checks every file again with `refusalFor`, moves it without replacing anything,
 * and records moves, created folders and failures in a StashOperation. Its journal is written once
 * at the end. A refused folder gives an empty plan or one failure.
 */
#include "actions/organise_service.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "actions/detail/service_steps.h"
#include "actions/file_action_errors.h"
#include "actions/folder_name.h"
#include "actions/organise_defaults.h"
#include "foundation/saturating.h"
#include "platform/beneath.h"

namespace tessik {

using FileActionErrors::attempt;

namespace {

// A name that marks a stash's Hoard folder (or anything named like one).
constexpr std::string_view hoardMark = " Hoard \u2014 ";

}  // namespace

// The default service works on the real file system, Trash and clock.
OrganiseService::OrganiseService() : OrganiseService(FileOperations::system()) {}

OrganiseService::OrganiseService(FileOperations operations) : operations_(std::move(operations)) {}

OrganisePlan OrganiseService::plan(const FileUrl& realmUrl, const platform::RealmRoot& authorizedRoot,
                                   const Overrides& overrides) const {
    OrganisePlan plan;
    plan.realm = realmUrl.standardized();
    FileUrl root = authorizedRoot.url().standardized();
    // A refused place returns a plan with no moves, which means nothing to do.
    if (ServiceSteps::placeRefusal<StashFailure::Reason>(operations_, plan.realm, root)) return plan;

    FolderContents listed;
    // A listing failure also gives an empty plan; hidden items are listed here but skipped below.
    if (attempt([&] { listed = operations_.contentsOfDirectory(plan.realm, authorizedRoot, true); })) return plan;

    auto nameFor = [&](FileKind kind) {
        auto found = overrides.find(kind);
        return found != overrides.end() ? found->second : std::string(OrganiseDefaults::folderName(kind));
    };
    // Every category's subfolder name, overrides included, so an existing category folder is never
    // itself filed.
    std::unordered_set<std::string> categoryNames;
    for (FileKind kind : FileKind::allCases())
        if (kind != FileKind::folder) categoryNames.insert(nameFor(kind));

    struct Filed {
        std::string name;
        const ListedItem* item;
    };
    std::array<std::vector<Filed>, FileKind::count> byKind;
    for (const auto& item : listed.items) {
        std::string name = item.url.lastPathComponent();
        if (name.empty() || name.front() == '.') continue;
        // Anything named like a stash's Hoard folder stays where it is.
        if (name.find(hoardMark) != std::string::npos) continue;
        if (categoryNames.count(name)) continue;
        FileKind kind = FileKind::folder;
        try {
            // `kindOf` throws when the listing could not look at the item.
            kind = operations_.kindOf(listed, item);
        } catch (...) {
            continue;  // what cannot be told is not filed
        }
        if (kind == FileKind::folder) continue;
        byKind[kind].push_back({std::move(name), &item});
    }

    for (FileKind kind : FileKind::allCases()) {
        auto& filed = byKind[kind];
        if (filed.empty()) continue;
        // Sorts by name in byte order, as OrganisePlan promises for `files`.
        std::stable_sort(filed.begin(), filed.end(), [](const Filed& a, const Filed& b) { return a.name < b.name; });
        std::vector<FileUrl> files;
        files.reserve(filed.size());
        int64_t total = 0;
        for (const auto& file : filed) {
            int64_t size = 0;
            try {
                // A size that cannot be read counts as 0; the saturating add keeps the total from
                // overflowing.
                size = operations_.fileSize(*file.item);
            } catch (...) {
            }
            total = saturatingAdd(total, size);
            files.push_back(file.item->url);
        }
        plan.moves.push_back({kind, nameFor(kind), std::move(files), total});
    }
    return plan;
}

std::optional<std::string> OrganiseService::refusalFor(const FileUrl& file, const FileUrl& realm,
                                                       const platform::RealmRoot& root,
                                                       const std::optional<std::string>& realmResolved) const {
    // Only the folder's own children are filed, named by plain paths: a ".."
    // could lead anywhere once links are followed.
    if (file.path() != PathText::standardize(file.path()) || file.path() == realm.path() ||
        !file.deletingLastPathComponent().samePath(realm))
        return "The item is not directly inside the folder being organised.";
    // The last argument is false here, whereas `apply`'s checks pass true so that an unknown
    // counts as taken.
    if (!ServiceSteps::exists(operations_, file, false)) return "The item is no longer there.";
    // Starts true, so an identity that is missing or cannot be read still goes through the link
    // check below.
    bool isLink = true;
    try {
        auto identity = operations_.identity(file, root);
        isLink = !identity || identity->kind == FileIdentity::Kind::symbolicLink;
    } catch (...) {
    }
    if (isLink) {
        std::optional<std::string> target;
        try {
            target = operations_.resolvedPath(file);
        } catch (...) {
        }
        // A link passes only when both the folder and the target resolve and the target lies
        // inside the folder; an unresolved folder refuses every link.
        if (!realmResolved || !target || !PathText::isInside(*target, *realmResolved))
            return "The item is a link to a place outside the folder being organised.";
    }
    return std::nullopt;
}

StashOperation OrganiseService::apply(const OrganisePlan& plan, const platform::RealmRoot& authorizedRoot) const {
    FileUrl realm = plan.realm.standardized();
    FileUrl root = authorizedRoot.url().standardized();
    StashOperation operation;
    // A refused folder becomes a single failure naming the folder itself.
    if (auto refusal = ServiceSteps::placeRefusal<StashFailure::Reason>(operations_, realm, root)) {
        operation.failures.push_back({realm, std::move(*refusal)});
        return operation;
    }
    // With no moves, no Hoard folder is set and no journal is written.
    if (plan.moves.empty()) return operation;
    operation.hoardFolder = realm;

    // Unknown counts as taken: never risk moving over something.
    auto exists = [&](const FileUrl& url) { return ServiceSteps::exists(operations_, url, true); };
    // May stay empty, and then `refusalFor` refuses every link.
    std::optional<std::string> realmResolved;
    try {
        realmResolved = operations_.resolvedPath(realm);
    } catch (...) {
    }

    for (const auto& move : plan.moves) {
        auto failAll = [&](const std::string& message) {
            for (const auto& file : move.files)
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(message)});
        };
        // A bad name fails every file of that category, while the other categories still proceed.
        if (!FolderName::isUsable(move.destinationFolderName)) {
            failAll("The folder name is not usable: it must be one name, not empty, \".\" or \"..\", without "
                    "\"/\", and at most 255 bytes long.");
            continue;
        }
        FileUrl destination = realm.appending(move.destinationFolderName, true);
        // An existing destination is reused only when it is a real item and not a link; a
        // PathEscapeError counts as a link.
        if (exists(destination)) {
            const std::string throughLink =
                "The folder " + destination.path() + " is a symbolic link; nothing is filed through it.";
            std::optional<std::string> refusal;
            try {
                auto identity = operations_.identity(destination, authorizedRoot);
                // An identity gone since the existence check is refused like a link.
                if (!identity || identity->kind == FileIdentity::Kind::symbolicLink) refusal = throughLink;
            } catch (const platform::PathEscapeError&) {
                refusal = throughLink;
            } catch (const std::exception& error) {
                refusal = FileActionErrors::describe(error);
            } catch (...) {
                refusal = FileActionErrors::unknown;
            }
            if (refusal) {
                failAll(*refusal);
                continue;
            }
        } else if (auto error = attempt([&] { operations_.createDirectory(destination, authorizedRoot); })) {
            failAll(*error);
            continue;
        } else {
            // Only folders made by this run are recorded as created.
            operation.createdFolders.push_back(destination);
        }

        for (const auto& file : move.files) {
            // Each file is checked again just before its move, since the tree may have changed
            // since planning.
            if (auto refusal = refusalFor(file, realm, authorizedRoot, realmResolved)) {
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(*refusal)});
                continue;
            }
            // The target keeps the source's directory mark.
            FileUrl target = destination.appending(file.lastPathComponent(), file.hasDirectoryPath());
            // A place that cannot be looked at counts as taken here, so the file is reported as a
            // destination that exists.
            if (exists(target)) {
                operation.failures.push_back({file, StashFailure::Reason::destinationExists()});
                continue;
            }
            if (auto error = attempt([&] { operations_.moveItem(file, target, authorizedRoot); }))
                operation.failures.push_back({file, StashFailure::Reason::couldNotStash(*error)});
            else
                operation.moved.push_back({file, target});
        }
    }

    // Written once after every category, whether or not any file moved.
    ServiceSteps::writeJournal(operations_, operation, realm, OrganiseDefaults::journalFileName, authorizedRoot);
    return operation;
}

}  // namespace tessik
