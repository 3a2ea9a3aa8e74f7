#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QString>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "realms/realm_rule.h"
#include "scan/file_kind.h"

namespace tessik {
class FileUrl;
class FindingsSelection;
class ScopedAccess;
struct FileIdentity;
struct ReviewFinding;
}  // namespace tessik

namespace varneth {

class AppModel;
class HandOff;

namespace detail {
struct HeldRoot;
}

// What moves the user's files, and what it is allowed to: the Trash and its
// undo, Review Only, the Desktop's tidy and put-back, organising a realm and
// filing it by its rules after a patrol, and the organise settings stored in
// the preferences. Owned by the model; GUI thread.
//
// Moves run one at a time: each starts on the GUI thread once the one before
// has applied its result, so it reads the undo records and findings that one
// left, as if every action ran to its end at once.
class FileActions {
public:
    using AccessPtr = std::shared_ptr<tessik::ScopedAccess>;

    explicit FileActions(AppModel& model);
    ~FileActions();
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // ---- Trash, undo, Review Only (file_actions_trash.cpp) ----
    QFuture<void> moveToTrash(const tessik::ReviewFinding& finding, const tessik::FileIdentity& expectedIdentity);
    // The ticked findings still listed, in list order, each against the
    // identity its item had when it was ticked: an item whose identity was not
    // read then, or changed since, is not moved and is named in the message.
    QFuture<void> moveFindingsToTrash(const tessik::FindingsSelection& selection);
    // Puts the last Trash move's items back into the realm they left, reached
    // from its root held on the worker (never by a path that may lead
    // elsewhere now). When that folder is not the granted one or cannot be
    // opened, nothing moves, the undo stays and errorMessage says why; an
    // undo that brought nothing back leaves the message and its Undo as they
    // were, for another try.
    QFuture<void> undoLastTrash();
    // Field, then the stored "Varneth.reviewOnlyMode", then lastActionMessage.
    void setReviewOnlyMode(bool on);

    // ---- Desktop (file_actions_desktop.cpp) ----
    QFuture<std::optional<int>> desktopStashableCount() const;
    QFuture<std::optional<QString>> desktopHoardNamePreview() const;
    QFuture<void> tidyDesktop();
    QFuture<void> stashDesktop(const tessik::FileUrl& desktop, AccessPtr access);
    QFuture<void> undoLastStash();
    QFuture<void> restoreStash(const tessik::StashOperation& operation);

    // ---- Organise, rule filing, stored preferences (file_actions_organise.cpp) ----
    std::map<tessik::FileKind::Value, std::string> organiseOverrides(const tessik::FileUrl& realm) const;
    void saveOrganiseOverride(const std::string& folderName, tessik::FileKind kind, const tessik::FileUrl& realm);
    std::vector<tessik::RealmRule> realmRules(const tessik::FileUrl& realm) const;
    void saveRealmRules(const std::vector<tessik::RealmRule>& rules, const tessik::FileUrl& realm);
    void addRealmRule(tessik::FileKind kind, const std::string& destinationFolderName, bool applyAfterPatrol,
                      const tessik::FileUrl& realm);
    // Plans list a folder, so they are made on the executor.
    QFuture<std::optional<tessik::OrganisePlan>> desktopOrganisePlan() const;
    // The active realm's plan; when its folder cannot be reached, none, and
    // errorMessage says why (the folder away is looked at at once).
    QFuture<std::optional<tessik::OrganisePlan>> activeRealmOrganisePlan();
    QFuture<void> organise(const tessik::OrganisePlan& plan);
    QFuture<void> applyOrganise(const tessik::OrganisePlan& plan, AccessPtr access);
    QFuture<void> undoLastOrganise();
    QFuture<void> restoreOrganise(const tessik::StashOperation& operation);
    // After a patrol of `root`: the plan of its filing rules, as
    // pendingRuleFilingPlan, while the realm is still the one shown.
    QFuture<void> proposeRuleFiling(const tessik::FileUrl& root);
    QFuture<void> applyPendingRuleFiling();

private:
    friend class AppModelStager;
    // Moves of the user's files and their reports, made within a turn of
    // moves_ (the turn ends once the move's result is applied).
    // Stashes the Desktop under `access`.
    void runStash(const tessik::FileUrl& desktop, AccessPtr access);
    // Files the plan under `access`.
    void runOrganise(const tessik::OrganisePlan& plan, AccessPtr access);
    // Puts a stash's or organise run's items back under `access` (the grant
    // of `folder`, the Desktop or the organised realm); the record of `which`
    // keeps exactly the items still missing. Without access, or when the
    // folder cannot be held, nothing moves, the record stays for another try
    // and errorMessage says why; when nothing came back, the message and its
    // put-back stay as they were.
    enum class PutBack { stash, organise };
    void restoreMovedItems(const tessik::StashOperation& operation, const tessik::FileUrl& folder, AccessPtr access,
                           PutBack which);
    // What an action that could not hold `folder` says (`notGrantedText`
    // when it is not the granted one); a folder found away is looked at at
    // once and the message goes once it is back.
    void reportUnheld(const detail::HeldRoot& held, const tessik::FileUrl& folder, const QString& notGrantedText);

    AppModel& model_;
    // Previews of a tidy or an organise run.
    std::unique_ptr<HandOff> work_;
    // Moves of the user's files (Trash, stash, organise and their undo), one at a time.
    std::unique_ptr<HandOff> moves_;
    // The newest proposal of rule filing wins.
    std::unique_ptr<HandOff> ruleFiling_;
};

}  // namespace varneth
