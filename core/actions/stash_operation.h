#pragma once

#include <optional>
#include <vector>

#include "actions/stash_failure.h"
#include "actions/stashed_item.h"
#include "foundation/file_url.h"

namespace tessik {

// The result of a stash or an organise run: the folder the items went into
// (none when the run was refused or had nothing to do), what moved and what
// did not, each in the order it happened.
struct StashOperation {
    std::optional<FileUrl> hoardFolder;
    std::vector<StashedItem> moved;
    std::vector<StashFailure> failures;
    // The folders an organise run made (a stash's Hoard is not among them):
    // what its put-back may take away again once they are empty.
    std::vector<FileUrl> createdFolders = {};
};

}  // namespace tessik
