// Organise, rule filing and stored preferences.

#include <algorithm>
#include <exception>
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "actions/folder_name.h"
#include "actions/organise_service.h"
#include "model/detail/file_actions.h"
#include "model/detail/futures.h"
#include "model/detail/hand_offs.h"
#include "model/haptics.h"
#include "model/preferences_store.h"
#include "realms/scoped_access.h"

namespace varneth {

namespace {

// Shown when the plan's realm no longer opens at the moment a queued organise runs.
const QString noRealmAccess =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to organise it.");

// Overrides and rules are keyed by the realm's path exactly as given, with no standardizing, so
// the same spelling must be used to read them back.
QString overridesKey(const tessik::FileUrl& realm) {
    return QStringLiteral("organise.overrides.") + QString::fromStdString(realm.path());
}

QString rulesKey(const tessik::FileUrl& realm) {
    return QStringLiteral("realmRules.") + QString::fromStdString(realm.path());
}

// The stored dictionary when every value in it is a string, else an empty one.
QJsonObject storedOverrides(const PreferencesStore& preferences, const tessik::FileUrl& realm) {
    // One non-string value discards the whole dictionary, not just that entry: {"x":"Pics","y":3}
    // reads as empty.
    auto stored = preferences.value(overridesKey(realm));
    if (!stored || !stored->isObject()) return {};
    QJsonObject object = stored->toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString()) return {};
    return object;
}

// A name typed for a folder must name one folder beside the others.
QString folderNameRefusal(const std::string& name) {
    return QStringLiteral("Varneth can\u2019t use \u201C") + QString::fromStdString(name) +
           QStringLiteral("\u201D as a folder name. A folder name is one name: not empty, not \u201C.\u201D or "
                          "\u201C..\u201D, without \u201C/\u201D, and at most 255 bytes. Nothing was changed.");
}

// Every move is checked before any file is touched; the first unusable destination name decides
// the message.
std::optional<QString> unusableFolderName(const tessik::OrganisePlan& plan) {
    for (const auto& move : plan.moves)
        if (!tessik::FolderName::isUsable(move.destinationFolderName))
            return folderNameRefusal(move.destinationFolderName);
    return std::nullopt;
}

}  // namespace

// Files the plan under `access` and reports it.
void AppModel::runOrganise(const tessik::OrganisePlan& plan, AccessPtr access) {
    AppModel& model = *this;
    // The refusal comes before the hand-off, so an unusable name moves no file and sets only the
    // error.
    if (auto refusal = unusableFolderName(plan)) {
        model.setErrorMessage(*refusal);
        return;
    }
    handOffs_->fileActions.run(
        [service = model.organiseService(), plan, access] { return service->apply(plan, access->url()); },
        [&model, plan](tessik::StashOperation operation) {
            const size_t moved = operation.moved.size();
            const size_t failed = operation.failures.size();
            // The folder count is the number of category moves in the plan, not the number of
            // folders actually written to.
            const int64_t folders = int64_t(plan.moves.size());
            // Taken before operation is moved into the model below.
            auto places = detail::bothPlaces(operation.moved);
            const std::vector<std::string> names = detail::unmovedNames(operation, plan.realm);
            // A run that moved nothing leaves the earlier put-back in place.
            if (moved >= 1) model.setLastOrganiseOperation(std::move(operation));
            // Unlike the stash report, there is no nothing-to-do case: 0 moved with 0 failed still
            // reads as success, with "0 files filed into" the plan's folder count.
            if (failed == 0) {
                model.setLastActionMessage(QStringLiteral("Done. ") + detail::number(int64_t(moved)) +
                                           QStringLiteral(" files filed into ") + detail::number(folders) +
                                           QStringLiteral(" folders. Your realm, tidied \u2014 you did nothing, "
                                                          "which was the plan."));
                model.setErrorMessage(std::nullopt);
                // The haptic plays only on full success.
                model.platform().haptics->perform(Haptics::Pattern::levelChange);
            } else if (moved == 0) {
                model.setErrorMessage(QStringLiteral("Varneth could not organise this realm. Nothing was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            } else {
                model.setLastActionMessage(QStringLiteral("Filed ") + detail::number(int64_t(moved)) +
                                           QStringLiteral(" files into ") + detail::number(folders) +
                                           QStringLiteral(" folders."));
                model.setErrorMessage(detail::number(int64_t(failed)) +
                                      QStringLiteral(" item(s) could not be moved. Nothing else was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            }
            // Runs for every outcome, including when nothing moved.
            detail::forgetMovedItems(model, places);
        });
}


// Two layers: stored overrides first, with keys that are not a known FileKind raw value dropped,
// then folder names from the realm's rules.
std::map<tessik::FileKind::Value, std::string> AppModel::organiseOverrides(const tessik::FileUrl& realm) const {
    std::map<tessik::FileKind::Value, std::string> overrides;
    const QJsonObject stored = storedOverrides(*preferences_, realm);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (auto kind = tessik::FileKind::fromRawValue(it.key().toStdString()))
            overrides[*kind] = it.value().toString().toStdString();
    // Rules are applied last and win for the same kind: a stored "Pics" and a rule filing that
    // kind into "Photos" give "Photos".
    for (auto& [kind, name] : tessik::RealmRules::folderOverrides(realmRules(realm))) overrides[kind] = name;
    return overrides;
}

void AppModel::saveOrganiseOverride(const std::string& folderName, tessik::FileKind kind,
                                    const tessik::FileUrl& realm) {
    assertGuiThread();
    // Checked before the stored dictionary is read, so a refused name leaves preferences
    // untouched.
    if (!tessik::FolderName::isUsable(folderName)) {
        setErrorMessage(folderNameRefusal(folderName));
        return;
    }
    // Starts from storedOverrides, so a stored dictionary holding any non-string value is replaced
    // by this single entry.
    QJsonObject stored = storedOverrides(*preferences_, realm);
    // insert replaces an earlier name for the same kind.
    stored.insert(QString::fromStdString(std::string(kind.rawValue())), QString::fromStdString(folderName));
    preferences_->setValue(overridesKey(realm), stored);
}

// Anything that is not a JSON array, or an array that decode rejects by throwing, reads as no
// rules.
std::vector<tessik::RealmRule> AppModel::realmRules(const tessik::FileUrl& realm) const {
    auto stored = preferences_->value(rulesKey(realm));
    if (!stored || !stored->isArray()) return {};
    try {
        return tessik::RealmRules::decode(QJsonDocument(stored->toArray()).toJson(QJsonDocument::Compact).toStdString());
    } catch (const std::exception&) {
        return {};
    }
}

void AppModel::saveRealmRules(const std::vector<tessik::RealmRule>& rules, const tessik::FileUrl& realm) {
    assertGuiThread();
    const std::string encoded = tessik::RealmRules::encode(rules);
    // The encoded text is parsed back so it can be stored as a JSON array value; if it does not
    // parse to an array, nothing is saved and no error is shown.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(encoded), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return;
    preferences_->setValue(rulesKey(realm), document.array());
}

void AppModel::addRealmRule(tessik::FileKind kind, const std::string& destinationFolderName, bool applyAfterPatrol,
                            const tessik::FileUrl& realm) {
    assertGuiThread();
    if (!tessik::FolderName::isUsable(destinationFolderName)) {
        setErrorMessage(folderNameRefusal(destinationFolderName));
        return;
    }
    auto rules = realmRules(realm);
    // At the limit the new rule is dropped with no error message.
    if (rules.size() >= tessik::RealmRules::maximumRules) return;
    // Each rule gets a fresh random id, so adding the same kind and folder twice keeps two rules.
    rules.push_back({tessik::Uuid::random(), kind, destinationFolderName, applyAfterPatrol});
    saveRealmRules(rules, realm);
}

// Overrides are read now on the GUI thread and copied in; planning runs off it. No Desktop or no
// access gives an empty optional rather than an empty plan.
QFuture<std::optional<tessik::OrganisePlan>> AppModel::desktopOrganisePlan() const {
    assertGuiThread();
    auto desktop = desktopURL();
    AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<tessik::OrganisePlan>());
    return handOffs_->work.compute(
        [service = organiseService_, realm = *desktop, access, overrides = organiseOverrides(*desktop)] {
            return std::optional<tessik::OrganisePlan>(service->plan(realm, access->url(), overrides));
        });
}

// Plans for the realm in view at call time; realm and overrides are copied, so a later change of
// active realm does not alter this plan.
QFuture<std::optional<tessik::OrganisePlan>> AppModel::activeRealmOrganisePlan() const {
    assertGuiThread();
    AccessPtr access = activeRootURL_ ? openAccess(*activeRootURL_) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<tessik::OrganisePlan>());
    return handOffs_->work.compute([service = organiseService_, realm = *activeRootURL_, access,
                                    overrides = organiseOverrides(*activeRootURL_)] {
        return std::optional<tessik::OrganisePlan>(service->plan(realm, access->url(), overrides));
    });
}

QFuture<void> AppModel::organise(const tessik::OrganisePlan& plan) {
    assertGuiThread();
    // Access is opened when the closure given to inTurn runs, not at call time.
    return handOffs_->fileActions.inTurn([this, plan] {
        AccessPtr access = openAccess(plan.realm);
        if (!access) {
            setErrorMessage(noRealmAccess);
            return;
        }
        runOrganise(plan, std::move(access));
    });
}

// Uses the caller's access, skipping the open that organise performs.
QFuture<void> AppModel::applyOrganise(const tessik::OrganisePlan& plan, AccessPtr access) {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this, plan, access] { runOrganise(plan, access); });
}

// A recorded operation with no hoard folder is never undone here, and a failed open keeps the
// record.
QFuture<void> AppModel::undoLastOrganise() {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this] {
        if (!lastOrganiseOperation_ || !lastOrganiseOperation_->hoardFolder) return;
        // The folder that was organised, whichever realm is shown now.
        AccessPtr access = openAccess(*lastOrganiseOperation_->hoardFolder);
        if (!access) return;
        restoreMovedItems(*lastOrganiseOperation_, std::move(access), PutBack::organise);
    });
}

// Works on the operation passed in; the recorded last operation is not consulted.
QFuture<void> AppModel::restoreOrganise(const tessik::StashOperation& operation) {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this, operation] {
        AccessPtr access = operation.hoardFolder ? openAccess(*operation.hoardFolder) : nullptr;
        if (!access) return;
        restoreMovedItems(operation, std::move(access), PutBack::organise);
    });
}

// Only rules marked applyAfterPatrol take part, and the plan keeps only moves whose kind one of
// those rules names; folder names come from those rules alone, not from stored overrides.
QFuture<void> AppModel::proposeRuleFiling(const tessik::FileUrl& root) {
    assertGuiThread();
    // A proposal still being planned belongs to an earlier patrol.
    handOffs_->ruleFiling.supersede();
    // The access held from the patrol is reused instead of opening root again; without it any
    // banner is cleared.
    AccessPtr access = patrolAccess_;
    if (!access) {
        setPendingRuleFilingPlan(std::nullopt);
        return detail::finishedFuture();
    }
    std::vector<tessik::RealmRule> rules = realmRules(root);
    std::erase_if(rules, [](const tessik::RealmRule& rule) { return !rule.applyAfterPatrol; });
    if (rules.empty()) {
        setPendingRuleFilingPlan(std::nullopt);
        return detail::finishedFuture();
    }
    std::set<tessik::FileKind::Value> kinds;
    for (const auto& rule : rules) kinds.insert(rule.kind);
    const auto folderNames = tessik::RealmRules::folderOverrides(rules);
    // Captured before planning, so a realm change that bumps the counter meanwhile makes the
    // result be dropped.
    const int64_t historyGeneration = historyLoadGeneration_;
    return handOffs_->ruleFiling.latest(
        [service = organiseService_, root, access, folderNames, kinds] {
            tessik::OrganisePlan plan = service->plan(root, access->url(), folderNames);
            std::erase_if(plan.moves,
                          [&](const tessik::OrganisePlan::CategoryMove& move) { return !kinds.count(move.kind); });
            return plan;
        },
        [this, historyGeneration](tessik::OrganisePlan plan) {
            // Another realm shown since owns the banner now.
            if (historyGeneration != historyLoadGeneration_) return;
            // An empty filtered plan clears the banner instead of offering a filing with nothing
            // in it.
            if (plan.moves.empty())
                setPendingRuleFilingPlan(std::nullopt);
            else
                setPendingRuleFilingPlan(std::move(plan));
        });
}

// The pending plan is cleared before organising, so a second call finds nothing and returns a
// finished future.
QFuture<void> AppModel::applyPendingRuleFiling() {
    assertGuiThread();
    if (!pendingRuleFilingPlan_) return detail::finishedFuture();
    tessik::OrganisePlan plan = std::move(*pendingRuleFilingPlan_);
    setPendingRuleFilingPlan(std::nullopt);
    // Goes through organise, which opens plan.realm itself when its turn comes.
    return organise(plan);
}

}  // namespace varneth
