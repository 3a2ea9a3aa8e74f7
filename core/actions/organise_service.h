#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actions/file_operations.h"
#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "foundation/file_url.h"
#include "scan/file_kind.h"

namespace tessik {

// Files a folder's loose files into one subfolder per kind, in two steps: a
// plan that only looks, then applying it, never overwriting anything and
// never moving anything out of the folder, with a journal of what moved. The
// result has the shape of a stash, so the stash service's put-back undoes it.
// Every file-system operation goes through the given FileOperations; nothing
// is ever thrown to the caller. plan() lists and classifies a folder: it
// blocks, so the application runs it off the GUI thread (the service holds no
// state and may be used from any thread).
class OrganiseService final {
public:
    using Overrides = std::map<FileKind::Value, std::string>;

    OrganiseService();
    explicit OrganiseService(FileOperations operations);

    // Never fails: a folder that is not authorised, protected or cannot be
    // listed gives a plan without moves.
    // Both reach the folder from `authorizedRoot`: held, the folder checked
    // when it was opened, whatever stands at its path now.
    OrganisePlan plan(const FileUrl& realm, const platform::RealmRoot& authorizedRoot, const Overrides& overrides) const;
    StashOperation apply(const OrganisePlan& plan, const platform::RealmRoot& authorizedRoot) const;

private:
    // Why a planned file may not move now, or nothing when it may.
    std::optional<std::string> refusalFor(const FileUrl& file, const FileUrl& realm, const platform::RealmRoot& root,
                                          const std::optional<std::string>& realmResolved) const;

    FileOperations operations_;
};

}  // namespace tessik
