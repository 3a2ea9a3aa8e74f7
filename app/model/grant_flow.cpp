#include <algorithm>
#include <exception>
#include <mutex>

#include <QDir>
#include <QFuture>
#include <QJsonValue>

#include <sys/stat.h>

#include "model/grant_flow.h"

#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/automation.h"
#include "model/detail/futures.h"
#include "model/executor.h"
#include "model/folder_picker.h"
#include "model/hand_off.h"
#include "model/preferences_store.h"
#include "model/system_log.h"
#include "model/territories.h"
#include "platform/folder_bookmark.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "realms/scoped_access.h"
#include "review/patrol_cadence.h"
#include "review/realm_summary.h"
#include "scan/scan_session.h"

namespace varneth {

namespace {

const QString grantAccessPrompt = QStringLiteral("Grant Access");

// What a change of the grant store on the executor reports back.
struct GrantChange {
    std::optional<tessik::Grant> grant;  // the grant made or renewed
    std::optional<std::string> error;    // why it failed
    std::vector<tessik::Grant> grants;   // the store's list afterwards
    bool created = false;                // the grant is new, not one already stored
    bool notSaved = false;               // it failed because the grants file could not be saved
    std::optional<tessik::FileUrl> startFolder;  // where a folder panel opens
};

// The folder itself when it is there, else its nearest parent that is, so the
// panel opens next to where a moved folder was.
tessik::FileUrl nearestExistingFolder(const std::string& path) {
    std::string candidate = tessik::FileUrl::fromPath(path).standardized().path();
    while (!candidate.empty()) {
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) break;
        const auto slash = candidate.find_last_of('/');
        if (slash == std::string::npos || candidate == "/") break;
        candidate = slash == 0 ? std::string("/") : candidate.substr(0, slash);
    }
    return tessik::FileUrl::fromPath(candidate.empty() ? std::string("/") : candidate, true);
}

bool holdsGrant(const std::vector<tessik::Grant>& grants, const tessik::Uuid& id) {
    return std::any_of(grants.begin(), grants.end(), [&](const tessik::Grant& g) { return g.id == id; });
}

std::string standardizedPath(const std::string& path) { return tessik::FileUrl::fromPath(path).standardized().path(); }

// How the banner names a realm or a picked folder: its last path component, "/" for "/".
QString folderName(const std::string& path) {
    return QString::fromStdString(tessik::FileUrl::fromPath(path, true).standardized().lastPathComponent());
}

// The realm beside `removed` once it is gone: the one that took its place in
// the list, else the one before it; none when no realm is left.
std::optional<tessik::FileUrl> neighbourAfterRemoval(const std::vector<tessik::Grant>& before,
                                                     const std::vector<tessik::Grant>& after,
                                                     const tessik::Grant& removed) {
    if (after.empty()) return std::nullopt;
    const auto at = std::find_if(before.begin(), before.end(), [&](const tessik::Grant& g) { return g.id == removed.id; });
    const size_t place = at == before.end() ? after.size() : size_t(at - before.begin());
    return tessik::FileUrl::fromPath(after[std::min(place, after.size() - 1)].path, true);
}

// A grant or renewal whose grants file could not be saved did not happen (D64).
QString notGrantedText(const std::string& path, const std::string& reason) {
    return QStringLiteral("Varneth could not grant access to %1 (%2). Nothing was changed.")
        .arg(folderName(path), QString::fromStdString(reason));
}

}  // namespace

GrantFlow::GrantFlow(AppModel& model)
    : model_(model),
      gate_(std::make_shared<std::mutex>()),
      work_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)),
      folderLooks_(std::make_unique<HandOff>(model.platform().looks, model.platform().mainQueue)) {}

GrantFlow::~GrantFlow() = default;

GrantFlow::AccessPtr GrantFlow::openAccess(const tessik::FileUrl& url) const {
    model_.assertGuiThread();
    const std::optional<tessik::Grant> grant = tessik::GrantStore::covering(model_.grantStore()->listed(), url);
    if (!grant) return nullptr;
    // A realm the last look through this very record found away is not
    // acted on: what asked says so. One granted or renewed since is.
    const auto looked = realmLooks_.find(tessik::PathText::standardize(grant->path));
    if (looked != realmLooks_.end() && looked->second.opens == false && looked->second.bookmark == grant->bookmark)
        return nullptr;
    return model_.grantStore()->recordedAccess(*grant);
}

std::optional<tessik::platform::GrantedIdentity> GrantFlow::grantedIdentity(const tessik::FileUrl& url) const {
    const std::optional<tessik::Grant> grant = tessik::GrantStore::covering(model_.grantStore()->listed(), url);
    if (!grant) return std::nullopt;
    return tessik::platform::FolderBookmark::identity(grant->bookmark);
}

std::function<std::optional<tessik::platform::GrantedFolder>(const tessik::FileUrl&)> GrantFlow::browseGrants() const {
    return [store = model_.grantStore()](const tessik::FileUrl& url) -> std::optional<tessik::platform::GrantedFolder> {
        const std::optional<tessik::Grant> grant = tessik::GrantStore::covering(store->listed(), url);
        if (!grant) return std::nullopt;
        return tessik::GrantStore::grantedFolderOf(*grant);
    };
}

FolderPickerRequest GrantFlow::makeRealmOpenPanel(const std::optional<tessik::FileUrl>& directoryURL,
                                                 const QString& prompt) const {
    FolderPickerRequest request;
    request.canChooseDirectories = true;
    request.canChooseFiles = false;
    request.allowsMultipleSelection = false;
    request.message =
        QStringLiteral("Choose a disk or folder for Varneth to patrol. You stay in control of every Trash action.");
    request.prompt = prompt;
    request.directoryURL = directoryURL;
    return request;
}

QFuture<void> GrantFlow::grantRealm() {
    model_.assertGuiThread();
    auto promise = detail::startedPromise();
    askAndGrant({tessik::FileUrl::fromPath(QDir::homePath().toStdString(), true), grantAccessPrompt, std::nullopt},
                promise);
    return promise->future();
}

QFuture<void> GrantFlow::grantDesktop() {
    model_.assertGuiThread();
    auto desktop = AppModel::desktopURL();
    if (!desktop) return detail::finishedFuture();
    auto promise = detail::startedPromise();
    askAndGrant({*desktop, QStringLiteral("Grant the Desktop"), std::nullopt}, promise);
    return promise->future();
}

QFuture<void> GrantFlow::regrant(const tessik::Grant& grant) {
    model_.assertGuiThread();
    auto promise = detail::startedPromise();
    // Only when the held bookmark cannot be renewed is the user asked again.
    work_->run(
        [store = model_.grantStore(), gate = gate_, grant] {
            GrantChange change;
            // The folder is looked at with no lock held: a share that hangs
            // holds up this renewal alone.
            std::optional<tessik::GrantStore::Platform::Renewed> found;
            try {
                found = store->renewal(grant);
            } catch (const std::exception& error) {
                change.error = error.what();
                change.startFolder = nearestExistingFolder(grant.path);
            }
            std::lock_guard lock(*gate);
            if (found) {
                try {
                    change.grant = store->recordRenewal(grant, std::move(*found));
                } catch (const tessik::GrantStore::NotSaved& error) {
                    // The folder is there; only the grants file could not be written.
                    change.error = error.what();
                    change.notSaved = true;
                } catch (const std::exception& error) {
                    change.error = error.what();
                    change.startFolder = nearestExistingFolder(grant.path);
                }
            }
            change.grants = store->grants();
            return change;
        },
        [this, grant, promise](GrantChange change) {
            if (change.notSaved) {
                model_.platform().systemLog->write("Tessik: failed to re-grant access to " + grant.path + ": " +
                                                   *change.error);
                model_.setErrorMessage(notGrantedText(grant.path, *change.error));
                promise->finish();
                return;
            }
            if (change.error) {
                askAndGrant({*change.startFolder, grantAccessPrompt, grant}, promise);
                return;
            }
            adoptGrants(std::move(change.grants));
            model_.setTerritoriesAreStale(true);
            if (change.grant->bookmark != grant.bookmark) renewRealm(*change.grant);
            promise->finish();
        });
    return promise->future();
}

void GrantFlow::askAndGrant(GrantAsk ask, detail::SharedPromise promise) {
    const std::optional<tessik::Grant> replacing = ask.replacing;
    // A model gone before the answer drops the promise, which then finishes cancelled.
    model_.platform().folderPicker->pickFolder(
        makeRealmOpenPanel(ask.startFolder, ask.prompt),
        work_->guarded([this, replacing, promise](std::optional<tessik::FileUrl> chosen) {
            if (!chosen) {
                promise->finish();
                return;
            }
            const tessik::FileUrl folder = *chosen;
            work_->run(
                [store = model_.grantStore(), gate = gate_, folder] {
                    GrantChange change;
                    std::vector<tessik::Grant> known;
                    {
                        std::lock_guard lock(*gate);
                        known = store->grants();
                    }
                    // The folder is looked at with no lock held: a share that
                    // hangs holds up this grant alone.
                    std::optional<tessik::GrantStore::Pick> pick;
                    try {
                        pick = store->look(folder, known);
                    } catch (const std::exception& error) {
                        change.error = error.what();
                    }
                    std::lock_guard lock(*gate);
                    if (pick) {
                        const std::vector<tessik::Grant> before = store->grants();
                        try {
                            change.grant = store->grant(*pick);
                            change.created = !holdsGrant(before, change.grant->id);
                        } catch (const tessik::GrantStore::NotSaved& error) {
                            change.error = error.what();
                            change.notSaved = true;
                        } catch (const std::exception& error) {
                            change.error = error.what();
                        }
                    }
                    change.grants = store->grants();
                    return change;
                },
                [this, replacing, folder, promise](GrantChange change) {
                    if (change.error) {
                        model_.platform().systemLog->write(
                            (replacing ? "Tessik: failed to re-grant access to " + replacing->path
                                       : "Tessik: failed to grant access to " + folder.path()) +
                            ": " + *change.error);
                        // The store is as it was: a grant that could not be saved
                        // was not made, and the user is told so.
                        if (change.notSaved) model_.setErrorMessage(notGrantedText(folder.path(), *change.error));
                        promise->finish();
                        return;
                    }
                    if (!replacing || change.grant->id == replacing->id) {
                        // A new realm (or one granted already) is shown; the same
                        // folder picked again for a realm keeps its grant as it was.
                        adoptGrants(std::move(change.grants));
                        model_.setTerritoriesAreStale(true);
                        if (!replacing) {
                            model_.selectRealm(folder);
                            model_.madeSelection(AppModel::SelectionReason::grant, folder);
                        } else if (change.grant->bookmark != replacing->bookmark)
                            renewRealm(*change.grant);
                        promise->finish();
                        return;
                    }
                    replaceRealm(*replacing, *change.grant, change.created, folder, promise);
                });
        }));
}

void GrantFlow::replaceRealm(const tessik::Grant& grant, const tessik::Grant& replacement, bool created,
                            const tessik::FileUrl& folder, detail::SharedPromise promise) {
    // Another folder replaces the realm: its watcher goes first, then its grant.
    model_.automation().stopWatcher(grant.id);
    const bool wasActive = model_.activeRootURL() && model_.activeRootURL()->path() == standardizedPath(grant.path);
    work_->run(
        [store = model_.grantStore(), gate = gate_, id = grant.id, newId = replacement.id] {
            GrantChange change;
            std::lock_guard lock(*gate);
            // The new grant takes the old one's place in the list.
            try {
                store->replace(id, newId);
            } catch (const std::exception& error) {
                change.error = error.what();
            }
            change.grants = store->grants();
            return change;
        },
        [this, grant, replacement, created, folder, wasActive, promise](GrantChange change) {
            adoptGrants(std::move(change.grants));
            if (change.error) {
                // Not saved, so not moved: the realm stays at its folder with
                // its settings, watched as before, and the banner says why. A
                // folder granted for it just now stays listed as it was saved.
                model_.automation().resumeWatcher(grant);
                model_.setTerritoriesAreStale(true);
                model_.setErrorMessage(
                    QStringLiteral("Varneth could not move the realm %1 to %2 (%3). The realm stays at its folder.")
                        .arg(folderName(grant.path), folderName(folder.path()), QString::fromStdString(*change.error)));
                promise->finish();
                return;
            }
            // A look that recorded the grant anew meanwhile renewed its watcher.
            model_.automation().stopWatcher(grant.id);
            // What the user set for the realm follows it to its new folder; a
            // folder that already was a realm keeps its own settings.
            if (created) carrySettings(grant, replacement);
            model_.setTerritoriesAreStale(true);
            // The realm the user was looking at stays in view under its new folder.
            if (wasActive) {
                model_.selectRealm(folder);
                model_.madeSelection(AppModel::SelectionReason::grant, folder);
            }
            promise->finish();
        });
}

void GrantFlow::renewRealm(const tessik::Grant& renewed) {
    model_.automation().stopWatcher(renewed.id);
    model_.automation().resumeWatcher(renewed);
    const std::string path = standardizedPath(renewed.path);
    if (model_.activeRootURL() && model_.activeRootURL()->standardized().path() == path) {
        // Its folder was checked just now, by the renewal.
        model_.reopenActiveRealm(model_.grantStore()->recordedAccess(renewed));
        return;
    }
    // Browse's Back would open the realm as its old record had it; a realm
    // inside it holds its own grant, and keeps its Back.
    model_.session()->forgetHistory(
        [&path](const tessik::FileUrl& root) { return root.standardized().path() == path; });
}

void GrantFlow::carrySettings(const tessik::Grant& from, const tessik::Grant& to) {
    model_.assertGuiThread();
    const tessik::PatrolCadence kept = model_.automation().cadence(from);
    if (kept != tessik::PatrolCadence::off) model_.automation().setCadence(kept, to);
    model_.preferences()->remove(Automation::cadenceKey(from));

    // Filing rules and organise names are stored under the realm's path, with
    // or without its closing "/" depending on who saved them.
    const std::string oldPath = standardizedPath(from.path);
    const std::string newPath = standardizedPath(to.path);
    for (const QString& prefix : {QStringLiteral("realmRules."), QStringLiteral("organise.overrides.")}) {
        for (const std::string& tail : {std::string(), std::string("/")}) {
            if (oldPath == "/" && !tail.empty()) continue;
            const QString oldKey = prefix + QString::fromStdString(oldPath + tail);
            const QString newKey = prefix + QString::fromStdString(newPath == "/" ? newPath : newPath + tail);
            if (auto stored = model_.preferences()->value(oldKey)) {
                model_.preferences()->setValue(newKey, *stored);
                model_.preferences()->remove(oldKey);
            }
        }
    }

    // The shield the realm was shown with, whether the user drew it or it came
    // from the old path, stays the realm's shield.
    if (oldPath != newPath) {
        model_.changeShields(
            [oldPath, newPath](tessik::RealmIdentityStore& store) {
                const tessik::RealmIdentity identity = store.identity(oldPath);
                store.setOverride(identity, newPath);
                if (store.overrides.count(oldPath) > 0) store.removeOverride(oldPath);
            },
            QStringLiteral("Varneth could not save that shield. Nothing was changed."));
    }
}

QFuture<void> GrantFlow::removeRealm(const tessik::Grant& grant) {
    model_.assertGuiThread();
    model_.automation().stopWatcher(grant.id);
    return work_->run(
        [store = model_.grantStore(), gate = gate_, id = grant.id] {
            GrantChange change;
            std::lock_guard lock(*gate);
            try {
                store->revoke(id);
            } catch (const std::exception& error) {
                change.error = error.what();
            }
            change.grants = store->grants();
            return change;
        },
        [this, grant](GrantChange change) {
            if (change.error) {
                // Not saved, so not removed: the realm stays listed, watched
                // as before, and the banner says why.
                adoptGrants(std::move(change.grants));
                model_.automation().resumeWatcher(grant);
                model_.setErrorMessage(QStringLiteral("Varneth could not remove the realm %1 (%2). Nothing was changed.")
                                           .arg(folderName(grant.path), QString::fromStdString(*change.error)));
                return;
            }
            // A look that recorded the grant anew meanwhile renewed its watcher.
            model_.automation().stopWatcher(grant.id);
            const std::optional<tessik::FileUrl> neighbour = neighbourAfterRemoval(model_.grants(), change.grants, grant);
            adoptGrants(std::move(change.grants));
            model_.setTerritoriesAreStale(true);
            // A removed realm is never shown again, not even in summaries loaded before.
            auto summaries = model_.territorySummaries();
            if (std::erase_if(summaries, [&](const tessik::RealmSummary& s) { return s.path == grant.path; }) > 0)
                model_.setTerritorySummaries(std::move(summaries));
            // Its page gives way to the territories, showing the realms left
            // as they are now, not the summaries of an earlier load.
            if (model_.activeRootURL() && model_.activeRootURL()->standardized().path() == standardizedPath(grant.path))
                model_.territories().showTerritories();
            model_.madeSelection(AppModel::SelectionReason::removal, neighbour);
        });
}

}  // namespace varneth
