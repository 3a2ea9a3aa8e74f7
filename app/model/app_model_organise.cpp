// Organise, rule filing and stored preferences. STUB: not built yet.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

std::map<tessik::FileKind::Value, std::string> AppModel::organiseOverrides(const tessik::FileUrl&) const {
    return {};  // STUB
}

void AppModel::saveOrganiseOverride(const std::string&, tessik::FileKind, const tessik::FileUrl&) {}  // STUB

std::vector<tessik::RealmRule> AppModel::realmRules(const tessik::FileUrl&) const { return {}; }  // STUB

void AppModel::saveRealmRules(const std::vector<tessik::RealmRule>&, const tessik::FileUrl&) {}  // STUB

void AppModel::addRealmRule(tessik::FileKind, const std::string&, bool, const tessik::FileUrl&) {}  // STUB

QFuture<std::optional<tessik::OrganisePlan>> AppModel::desktopOrganisePlan() const {
    return detail::finishedFuture(std::optional<tessik::OrganisePlan>());  // STUB
}

QFuture<std::optional<tessik::OrganisePlan>> AppModel::activeRealmOrganisePlan() const {
    return detail::finishedFuture(std::optional<tessik::OrganisePlan>());  // STUB
}

QFuture<void> AppModel::organise(const tessik::OrganisePlan&) { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::applyOrganise(const tessik::OrganisePlan&, AccessPtr) {
    return detail::finishedFuture();  // STUB
}

QFuture<void> AppModel::undoLastOrganise() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::restoreOrganise(const tessik::StashOperation&) { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::proposeRuleFiling(const tessik::FileUrl&) { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::applyPendingRuleFiling() { return detail::finishedFuture(); }  // STUB

}  // namespace varneth
