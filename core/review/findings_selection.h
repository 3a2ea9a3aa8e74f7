#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions/file_identity.h"
#include "review/review_finding.h"

namespace tessik {

// The ticked findings of the findings card, by id. An id stays ticked while
// its finding is not listed and counts for nothing then; a later finding with
// the same id is ticked again.
//
// Beside each id it keeps the identity of the item read when the box was
// ticked, so that a batch move to the Trash refuses an item that was replaced
// since it was reviewed.
class FindingsSelection {
public:
    using IdentityReader = std::function<std::optional<FileIdentity>(const FileUrl& url)>;

    // Reads identities with the Trash service's reader unless given another.
    explicit FindingsSelection(IdentityReader readIdentity = {});
    // A selection whose ticks read nothing: the caller reads each ticked
    // item's identity where it may wait for the disk, and notes it.
    static FindingsSelection readLater();

    const std::unordered_set<std::string>& ids() const { return ids_; }
    // The identity read when `id` was ticked; nothing when it was ticked by id
    // alone or its item could not be read then.
    std::optional<FileIdentity> identity(const std::string& id) const;

    // The identity read for a ticked id's item since it was ticked; nothing
    // happens when the id is no longer ticked.
    void noteIdentity(const std::string& id, const FileIdentity& identity);

    // Unticks a ticked id, else ticks it (no identity is known then).
    void toggle(const std::string& id);
    // The same for a listed finding; ticking it reads its item's identity.
    void toggle(const ReviewFinding& finding);
    // Ticks every finding of `reason` in the list; ids already ticked stay, with their identities.
    void selectAll(ReviewFinding::Reason reason, const std::vector<ReviewFinding>& findings);
    // Ticks every finding of the list; ids already ticked stay, also those not listed.
    void selectAll(const std::vector<ReviewFinding>& findings);
    void clear();

    // The ticked findings of the list, in list order.
    std::vector<ReviewFinding> selectedFindings(const std::vector<ReviewFinding>& findings) const;
    // The allocated bytes of the ticked findings of the list. A ticked finding
    // inside another ticked one (a file in a cache folder) is counted with its
    // outer item only, so no byte counts twice; the sum never wraps.
    int64_t selectedBytes(const std::vector<ReviewFinding>& findings) const;

private:
    void tick(const ReviewFinding& finding);

    IdentityReader readIdentity_;
    std::unordered_set<std::string> ids_;
    std::unordered_map<std::string, FileIdentity> identities_;
};

}  // namespace tessik
