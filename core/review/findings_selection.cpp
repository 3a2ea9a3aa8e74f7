/*
 * Tracks ticked finding ids and, beside them, identities read at tick time or noted later. Ticking
 * a listed finding is the only step that calls the reader; unticking or clearing drops an id's
 * identity with it.
 */
#include "review/findings_selection.h"

#include "actions/trash_service.h"
#include "review/patrol_copy.h"

namespace tessik {

FindingsSelection::FindingsSelection(IdentityReader readIdentity)
    : readIdentity_(readIdentity ? std::move(readIdentity) : IdentityReader(TrashService::identity)) {}

FindingsSelection FindingsSelection::readLater() {
    // Its reader always returns nothing, so ticks store ids alone until noteIdentity adds each
    // identity.
    return FindingsSelection([](const FileUrl&) -> std::optional<FileIdentity> { return std::nullopt; });
}

void FindingsSelection::noteIdentity(const std::string& id, const FileIdentity& identity) {
    // An id unticked before the caller's read finishes is ignored, so no identity outlives its
    // tick.
    if (ids_.count(id)) identities_[id] = identity;
}

std::optional<FileIdentity> FindingsSelection::identity(const std::string& id) const {
    if (auto it = identities_.find(id); it != identities_.end()) return it->second;
    return std::nullopt;
}

void FindingsSelection::toggle(const std::string& id) {
    if (ids_.erase(id)) {
        identities_.erase(id);
        return;
    }
    ids_.insert(id);
}

void FindingsSelection::toggle(const ReviewFinding& finding) {
    if (ids_.erase(finding.id)) {
        identities_.erase(finding.id);
        return;
    }
    tick(finding);
}

void FindingsSelection::tick(const ReviewFinding& finding) {
    // Ticking an already ticked id changes nothing: its first identity is kept, not read again.
    if (!ids_.insert(finding.id).second) return;
    if (auto identity = readIdentity_(finding.url)) identities_[finding.id] = *identity;
}

void FindingsSelection::selectAll(ReviewFinding::Reason reason, const std::vector<ReviewFinding>& findings) {
    for (const ReviewFinding& finding : findings)
        if (finding.reason == reason) tick(finding);
}

void FindingsSelection::selectAll(const std::vector<ReviewFinding>& findings) {
    for (const ReviewFinding& finding : findings) tick(finding);
}

void FindingsSelection::clear() {
    ids_.clear();
    identities_.clear();
}

std::vector<ReviewFinding> FindingsSelection::selectedFindings(const std::vector<ReviewFinding>& findings) const {
    std::vector<ReviewFinding> selected;
    for (const ReviewFinding& finding : findings)
        if (ids_.count(finding.id)) selected.push_back(finding);
    return selected;
}

int64_t FindingsSelection::selectedBytes(const std::vector<ReviewFinding>& findings) const {
    // The same rule as the patrol summary's total: each byte once.
    return PatrolCopy::reclaimableBytes(selectedFindings(findings));
}

}  // namespace tessik
