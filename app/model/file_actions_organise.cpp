// Organise, rule filing and stored preferences.

#include <algorithm>
#include <exception>
#include <set>

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include "actions/folder_name.h"
#include "actions/organise_plan.h"
#include "actions/organise_service.h"
#include "actions/stash_operation.h"
#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/detail/fields.h"
#include "model/detail/futures.h"
#include "model/detail/moved_items.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "model/preferences_store.h"
#include "realms/realm_rule.h"
#include "realms/scoped_access.h"
#include "scan/file_kind.h"
#include "model/counted_text.h"

namespace varneth {

namespace {

// Used when the worker cannot hold the root, when organise finds no access, and when a plan is
// asked for a realm out of reach.
const QString noRealmAccess =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to organise it.");

// Keyed by the realm's path, so /u/Music stores its overrides under organise.overrides./u/Music
// and each realm keeps its own.
QString overridesKey(const tessik::FileUrl& realm) {
    return QStringLiteral("organise.overrides.") + QString::fromStdString(realm.path());
}

// Uses the same scheme under realmRules., with one stored array per realm path.
QString rulesKey(const tessik::FileUrl& realm) {
    return QStringLiteral("realmRules.") + QString::fromStdString(realm.path());
}

// The stored dictionary when every value in it is a string, else an empty one.
QJsonObject storedOverrides(const PreferencesStore& preferences, const tessik::FileUrl& realm) {
    // No stored value, or one that is not a JSON object, reads as no overrides.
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

// Returns the refusal for the first move, in plan order, whose destination is not a usable folder
// name; returns nothing when all are usable.
std::optional<QString> unusableFolderName(const tessik::OrganisePlan& plan) {
    for (const auto& move : plan.moves)
        if (!tessik::FolderName::isUsable(move.destinationFolderName))
            return folderNameRefusal(move.destinationFolderName);
    return std::nullopt;
}

}  // namespace

// Files the plan under `access` and reports it.
void FileActions::runOrganise(const tessik::OrganisePlan& plan, AccessPtr access) {
    // The name check runs on the GUI thread before the move is queued, so a bad plan moves nothing
    // and only sets errorMessage. Outcomes then follow the counts: no failures gives the done
    // message, with the put-back only if a file moved; failures with nothing moved give only the
    // error; a partial run sets both.
    AppModel& model = model_;
    if (auto refusal = unusableFolderName(plan)) {
        model.setErrorMessage(*refusal);
        return;
    }
    moves_->run(
        [service = model.organiseService(), plan, access] {
            // Another item standing at the realm's path is not touched.
            auto held = detail::holdRoot(access);
            if (!held) return detail::HeldRun<tessik::StashOperation>{{}, std::move(held)};
            return detail::HeldRun<tessik::StashOperation>{service->apply(plan, *held), {}};
        },
        [this, &model, plan](detail::HeldRun<tessik::StashOperation> run) {
            if (run.unheld) {
                reportUnheld(*run.unheld, plan.realm, noRealmAccess);
                return;
            }
            tessik::StashOperation operation = std::move(run.operation);
            const size_t moved = operation.moved.size();
            const size_t failed = operation.failures.size();
            // This counts the planned category moves, not the folders that received files, so a
            // plan of 3 category moves reports 3 folders even if one of them got nothing.
            const int64_t folders = int64_t(plan.moves.size());
            auto places = detail::bothPlaces(operation.moved);
            const std::vector<std::string> names = detail::unmovedNames(operation, plan.realm);
            // A run that moved nothing leaves the earlier put-back in place.
            if (moved >= 1) model.setLastOrganiseOperation(std::move(operation));
            if (failed == 0) {
                const QString message = QStringLiteral("Done. ") +
                                        countedText(int64_t(moved), QStringLiteral("file"), QStringLiteral("files")) +
                                        QStringLiteral(" filed into ") +
                                        countedText(folders, QStringLiteral("folder"), QStringLiteral("folders")) +
                                        QStringLiteral(". Your realm, tidied \u2014 you did nothing, which was the plan.");
                // With no failures and nothing moved, the done message still shows but offers no
                // put-back.
                model.setLastActionMessage(message, moved >= 1 ? ActionRun::organise : ActionRun::none);
                model.setErrorMessage(std::nullopt);
                model.platform().haptics->perform(Haptics::Pattern::levelChange);
            } else if (moved == 0) {
                model.setErrorMessage(QStringLiteral("Varneth could not organise this realm. Nothing was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            } else {
                const QString message = QStringLiteral("Filed ") +
                                        countedText(int64_t(moved), QStringLiteral("file"), QStringLiteral("files")) +
                                        QStringLiteral(" into ") +
                                        countedText(folders, QStringLiteral("folder"), QStringLiteral("folders")) +
                                        QStringLiteral(".");
                model.setLastActionMessage(message, ActionRun::organise);
                model.setErrorMessage(countedText(int64_t(failed), QStringLiteral("item"), QStringLiteral("item(s)")) +
                                      QStringLiteral(" could not be moved. Nothing else was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            }
            detail::forgetMovedItems(model, places);
        });
}


// Merges two sources. First come the stored per-kind names whose keys FileKind::fromRawValue
// recognises; others are dropped. Then come the folder names the realm's rules give, which replace
// a stored name for the same kind.
std::map<tessik::FileKind::Value, std::string> FileActions::organiseOverrides(const tessik::FileUrl& realm) const {
    std::map<tessik::FileKind::Value, std::string> overrides;
    const QJsonObject stored = storedOverrides(*model_.preferences(), realm);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (auto kind = tessik::FileKind::fromRawValue(it.key().toStdString()))
            overrides[*kind] = it.value().toString().toStdString();
    for (auto& [kind, name] : tessik::RealmRules::folderOverrides(realmRules(realm))) overrides[kind] = name;
    return overrides;
}

// Rejects an unusable name with errorMessage and stores nothing; otherwise it sets or replaces the
// kind's entry. A stored dictionary with any non-string value reads as empty here, so saving
// rewrites it with this one entry.
void FileActions::saveOrganiseOverride(const std::string& folderName, tessik::FileKind kind,
                                    const tessik::FileUrl& realm) {
    model_.assertGuiThread();
    if (!tessik::FolderName::isUsable(folderName)) {
        model_.setErrorMessage(folderNameRefusal(folderName));
        return;
    }
    QJsonObject stored = storedOverrides(*model_.preferences(), realm);
    stored.insert(QString::fromStdString(std::string(kind.rawValue())), QString::fromStdString(folderName));
    model_.preferences()->setValue(overridesKey(realm), stored);
}

// Missing or non-array preferences mean no rules. The array is turned back into compact JSON text
// for RealmRules::decode, and a decode that throws also yields no rules.
std::vector<tessik::RealmRule> FileActions::realmRules(const tessik::FileUrl& realm) const {
    auto stored = model_.preferences()->value(rulesKey(realm));
    if (!stored || !stored->isArray()) return {};
    try {
        return tessik::RealmRules::decode(
            QJsonDocument(stored->toArray()).toJson(QJsonDocument::Compact).toStdString());
    } catch (const std::exception&) {
        return {};
    }
}

// Encodes through RealmRules, then parses the text back into a JSON array for the preferences
// store. If the encoding does not parse as an array, nothing is written and no error is shown.
void FileActions::saveRealmRules(const std::vector<tessik::RealmRule>& rules, const tessik::FileUrl& realm) {
    model_.assertGuiThread();
    const std::string encoded = tessik::RealmRules::encode(rules);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(encoded), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return;
    model_.preferences()->setValue(rulesKey(realm), document.array());
}

// An unusable name is refused with errorMessage. At RealmRules::maximumRules, the new rule is
// dropped without any message. Otherwise the rule gets a random Uuid and the whole list is saved
// again.
void FileActions::addRealmRule(tessik::FileKind kind, const std::string& destinationFolderName, bool applyAfterPatrol,
                            const tessik::FileUrl& realm) {
    model_.assertGuiThread();
    if (!tessik::FolderName::isUsable(destinationFolderName)) {
        model_.setErrorMessage(folderNameRefusal(destinationFolderName));
        return;
    }
    auto rules = realmRules(realm);
    if (rules.size() >= tessik::RealmRules::maximumRules) return;
    rules.push_back({tessik::Uuid::random(), kind, destinationFolderName, applyAfterPatrol});
    saveRealmRules(rules, realm);
}

// The overrides are read here on the GUI thread and captured, so the worker job never touches the
// preferences. No URL, no access or an unheld root gives no plan.
QFuture<std::optional<tessik::OrganisePlan>> FileActions::desktopOrganisePlan() const {
    model_.assertGuiThread();
    auto desktop = AppModel::desktopURL();
    AccessPtr access = desktop ? model_.grantFlow().openAccess(*desktop) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<tessik::OrganisePlan>());
    return work_->compute(
        [service = model_.organiseService(), realm = *desktop, access, overrides = organiseOverrides(*desktop)] {
            auto held = detail::holdRoot(access);
            if (!held) return std::optional<tessik::OrganisePlan>();
            return std::optional<tessik::OrganisePlan>(service->plan(realm, *held, overrides));
        });
}

// Built on a promise rather than compute, so the GUI-side step can report why the folder was
// unreachable before the result is delivered. No active root answers at once with no plan.
QFuture<std::optional<tessik::OrganisePlan>> FileActions::activeRealmOrganisePlan() {
    model_.assertGuiThread();
    if (!model_.activeRootURL()) return detail::finishedFuture(std::optional<tessik::OrganisePlan>());
    const tessik::FileUrl realm = *model_.activeRootURL();
    struct Planned {
        std::optional<tessik::OrganisePlan> plan;
        std::optional<detail::HeldRoot> unheld;
    };
    auto promise = std::make_shared<QPromise<std::optional<tessik::OrganisePlan>>>();
    promise->start();
    work_->run(
        [service = model_.organiseService(), realm, access = model_.grantFlow().openAccess(realm),
         overrides = organiseOverrides(realm)] {
            auto held = detail::holdRoot(access);
            if (!held) return Planned{std::nullopt, std::move(held)};
            return Planned{service->plan(realm, *held, overrides), std::nullopt};
        },
        [this, realm, promise](Planned planned) {
            // A realm whose folder cannot be reached has no plan, and the
            // user, who asked to organise it, is told why.
            if (planned.unheld) reportUnheld(*planned.unheld, realm, noRealmAccess);
            // This callback always adds one result before finishing, so the future gets a value,
            // which is empty when the root was not held.
            promise->addResult(std::move(planned.plan));
            promise->finish();
        });
    return promise->future();
}

// Access is opened when the turn starts, not when organise is called. Without it, the grant flow
// reports the realm's absence and nothing moves.
QFuture<void> FileActions::organise(const tessik::OrganisePlan& plan) {
    model_.assertGuiThread();
    return moves_->inTurn([this, plan] {
        AccessPtr access = model_.grantFlow().openAccess(plan.realm);
        if (!access) {
            model_.grantFlow().reportAbsence(plan.realm, noRealmAccess);
            return;
        }
        runOrganise(plan, std::move(access));
    });
}

// Uses the caller's access as given, still in turn with other moves.
QFuture<void> FileActions::applyOrganise(const tessik::OrganisePlan& plan, AccessPtr access) {
    model_.assertGuiThread();
    return moves_->inTurn([this, plan, access] { runOrganise(plan, access); });
}

// The organised realm is taken from the record's hoardFolder; no record, or a record without one,
// does nothing.
QFuture<void> FileActions::undoLastOrganise() {
    model_.assertGuiThread();
    return moves_->inTurn([this] {
        if (!model_.lastOrganiseOperation() || !model_.lastOrganiseOperation()->hoardFolder) return;
        // The folder that was organised, whichever realm is shown now.
        const tessik::FileUrl realm = *model_.lastOrganiseOperation()->hoardFolder;
        restoreMovedItems(*model_.lastOrganiseOperation(), realm, model_.grantFlow().openAccess(realm),
                          PutBack::organise);
    });
}

// Works like undoLastOrganise, but for a passed-in operation rather than the stored one.
QFuture<void> FileActions::restoreOrganise(const tessik::StashOperation& operation) {
    model_.assertGuiThread();
    return moves_->inTurn([this, operation] {
        if (!operation.hoardFolder) return;
        restoreMovedItems(operation, *operation.hoardFolder, model_.grantFlow().openAccess(*operation.hoardFolder),
                          PutBack::organise);
    });
}

// Plans only for rules marked applyAfterPatrol, and keeps only plan moves of their kinds. For
// example, with one kind's rule set to apply after patrol and another kind's not, moves of the
// second kind are dropped from the plan. No patrol access, no such rules, an unheld root or an
// empty plan all leave no pending plan.
QFuture<void> FileActions::proposeRuleFiling(const tessik::FileUrl& root) {
    model_.assertGuiThread();
    // A proposal still being planned belongs to an earlier patrol.
    ruleFiling_->supersede();
    AccessPtr access = model_.patrolAccess();
    if (!access) {
        model_.setPendingRuleFilingPlan(std::nullopt);
        return detail::finishedFuture();
    }
    std::vector<tessik::RealmRule> rules = realmRules(root);
    std::erase_if(rules, [](const tessik::RealmRule& rule) { return !rule.applyAfterPatrol; });
    if (rules.empty()) {
        model_.setPendingRuleFilingPlan(std::nullopt);
        return detail::finishedFuture();
    }
    std::set<tessik::FileKind::Value> kinds;
    for (const auto& rule : rules) kinds.insert(rule.kind);
    const auto folderNames = tessik::RealmRules::folderOverrides(rules);
    // The history load generation at the time of this call; if it has changed when the plan
    // arrives, the result is dropped.
    const int64_t historyGeneration = model_.historyLoadGeneration();
    return ruleFiling_->latest(
        [service = model_.organiseService(), root, access, folderNames, kinds] {
            auto held = detail::holdRoot(access);
            // A realm whose folder is not the granted one has nothing to propose.
            tessik::OrganisePlan plan = held ? service->plan(root, *held, folderNames) : tessik::OrganisePlan{root, {}};
            std::erase_if(plan.moves,
                          [&](const tessik::OrganisePlan::CategoryMove& move) { return !kinds.count(move.kind); });
            return plan;
        },
        [this, historyGeneration](tessik::OrganisePlan plan) {
            // Another realm shown since owns the banner now.
            if (historyGeneration != model_.historyLoadGeneration()) return;
            if (plan.moves.empty())
                model_.setPendingRuleFilingPlan(std::nullopt);
            else
                model_.setPendingRuleFilingPlan(std::move(plan));
        });
}

// The plan is taken straight out of the fields, and the pending plan cleared, before organising,
// so the same proposal cannot be applied twice. organise then queues it behind any move in
// progress.
QFuture<void> FileActions::applyPendingRuleFiling() {
    model_.assertGuiThread();
    if (!model_.pendingRuleFilingPlan()) return detail::finishedFuture();
    tessik::OrganisePlan plan = std::move(*model_.fields_->pendingRuleFilingPlan);
    model_.setPendingRuleFilingPlan(std::nullopt);
    return organise(plan);
}

}  // namespace varneth
