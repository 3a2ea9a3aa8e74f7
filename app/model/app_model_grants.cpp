/*
 * Adds, renews, replaces and removes realm grants. Each change to the grant store runs on the
 * platform executor under the grant gate's mutex and returns the store's full list, which the
 * GUI-side callback installs with setGrants while marking territories stale. regrant first tries
 * to refresh the held grant and opens the folder picker only when that throws; choosing a
 * different folder then revokes the old grant in a second trip. Removing or replacing a realm
 * stops its watcher first, and clearing the active realm resets the per-realm state in view.
 */
#include <algorithm>
#include <exception>
#include <mutex>

#include <QPointer>

#include "model/app_model.h"
#include "model/detail/background.h"
#include "model/detail/grant_gate.h"
#include "model/folder_picker.h"
#include "model/realm_watcher_factory.h"
#include "model/system_log.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"

namespace varneth {

namespace {

// The picker's button title for both first grants and re-grants.
const QString grantAccessPrompt = QStringLiteral("Grant Access");

// What a change of the grant store on the executor reports back.
struct GrantChange {
    std::optional<tessik::Grant> grant;  // the grant made or renewed
    std::optional<std::string> error;    // why it failed
    std::vector<tessik::Grant> grants;   // the store's list afterwards
};

// Standardizes a raw grant path so it can be compared with URL paths of the active root.
std::string standardizedPath(const std::string& path) { return tessik::FileUrl::fromPath(path).standardized().path(); }

}  // namespace

// A single-folder, no-files picker request; directoryURL is passed through unchanged, and
// grantRealm gives none.
FolderPickerRequest AppModel::makeRealmOpenPanel(const std::optional<tessik::FileUrl>& directoryURL,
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

QFuture<void> AppModel::grantRealm() {
    assertGuiThread();
    auto promise = detail::startedPromise();
    // QPointer becomes null if the model is destroyed while the picker is open, and the callback
    // then only finishes the promise.
    QPointer<AppModel> weak(this);
    platform_.folderPicker->pickFolder(
        makeRealmOpenPanel(std::nullopt, grantAccessPrompt), [weak, promise](std::optional<tessik::FileUrl> chosen) {
            if (!weak || !chosen) {
                promise->finish();
                return;
            }
            AppModel* self = weak.data();
            const tessik::FileUrl folder = *chosen;
            detail::runInBackground(
                *self->platform_.executor, self,
                [store = self->grantStore_, gate = self->grantGate_, folder] {
                    GrantChange change;
                    // The lock covers both grant and the grants read, so the list returned already
                    // contains this change with no other gated store change in between.
                    std::lock_guard lock(gate->mutex);
                    try {
                        // A throwing grant leaves change.grant empty and records the message; the
                        // list is still read after it.
                        change.grant = store->grant(folder);
                    } catch (const std::exception& error) {
                        change.error = error.what();
                    }
                    change.grants = store->grants();
                    return change;
                },
                [self, folder, promise](GrantChange change) {
                    // On failure the log gets the message and the shown grants are left untouched,
                    // although a list was read; the promise finishes on both paths.
                    if (change.error) {
                        self->platform_.systemLog->write("Tessik: failed to grant access to " + folder.path() + ": " +
                                                         *change.error);
                    } else {
                        self->setGrants(std::move(change.grants));
                        self->setTerritoriesAreStale(true);
                        // The new realm becomes the selected one right away.
                        self->selectRealm(folder);
                    }
                    promise->finish();
                });
        });
    return promise->future();
}

QFuture<void> AppModel::regrant(const tessik::Grant& grant) {
    assertGuiThread();
    auto promise = detail::startedPromise();
    QPointer<AppModel> weak(this);

    // Only when the held bookmark cannot be renewed is the user asked again.
    auto askForFolder = [weak, grant, promise] {
        AppModel* self = weak.data();
        self->platform_.folderPicker->pickFolder(
            self->makeRealmOpenPanel(tessik::FileUrl::fromPath(grant.path, true), grantAccessPrompt),
            [weak, grant, promise](std::optional<tessik::FileUrl> chosen) {
                if (!weak || !chosen) {
                    promise->finish();
                    return;
                }
                AppModel* self = weak.data();
                const tessik::FileUrl folder = *chosen;
                detail::runInBackground(
                    *self->platform_.executor, self,
                    [store = self->grantStore_, gate = self->grantGate_, folder] {
                        GrantChange change;
                        std::lock_guard lock(gate->mutex);
                        try {
                            change.grant = store->grant(folder);
                        } catch (const std::exception& error) {
                            change.error = error.what();
                        }
                        change.grants = store->grants();
                        return change;
                    },
                    [self, grant, folder, promise](GrantChange change) {
                        if (change.error) {
                            self->platform_.systemLog->write("Tessik: failed to re-grant access to " + grant.path +
                                                             ": " + *change.error);
                            promise->finish();
                            return;
                        }
                        // An error returned above, so change.grant holds a value here; a matching
                        // id means the chosen folder resolved to the grant already held.
                        if (change.grant->id == grant.id) {
                            // The same folder again: the store kept the grant as it was.
                            self->setGrants(std::move(change.grants));
                            self->setTerritoriesAreStale(true);
                            promise->finish();
                            return;
                        }
                        // Another folder replaces the realm: its watcher goes first, then its grant.
                        auto watchers = std::move(self->realmWatchers_);
                        if (auto found = watchers.find(grant.id); found != watchers.end()) {
                            if (found->second) found->second->stop();
                            watchers.erase(found);
                        }
                        self->setRealmWatchers(std::move(watchers));
                        // Decided now, on the GUI thread, and carried into the revoke's callback
                        // so the new folder is selected only if the old realm was in view.
                        const bool wasActive =
                            self->activeRootURL_ && self->activeRootURL_->path() == standardizedPath(grant.path);
                        // The new grant already exists at this point, so between this trip and its
                        // callback the store holds both the new grant and the one being revoked.
                        detail::runInBackground(
                            *self->platform_.executor, self,
                            [store = self->grantStore_, gate = self->grantGate_, id = grant.id] {
                                std::lock_guard lock(gate->mutex);
                                store->revoke(id);
                                return store->grants();
                            },
                            [self, folder, wasActive, promise](std::vector<tessik::Grant> grants) {
                                self->setGrants(std::move(grants));
                                self->setTerritoriesAreStale(true);
                                // The realm the user was looking at stays in view under its new folder.
                                if (wasActive) self->selectRealm(folder);
                                promise->finish();
                            });
                    });
            });
    };

    // First step: renew the held grant. Any exception sends the user to the picker, which starts
    // at the old path; success only installs the refreshed list.
    detail::runInBackground(
        *platform_.executor, this,
        [store = grantStore_, gate = grantGate_, grant] {
            GrantChange change;
            std::lock_guard lock(gate->mutex);
            try {
                change.grant = store->refresh(grant);
            } catch (const std::exception& error) {
                change.error = error.what();
            }
            change.grants = store->grants();
            return change;
        },
        [this, promise, askForFolder](GrantChange change) {
            // The promise is left open on this path, since askForFolder and its callbacks finish
            // it.
            if (change.error) {
                askForFolder();
                return;
            }
            setGrants(std::move(change.grants));
            setTerritoriesAreStale(true);
            promise->finish();
        });
    return promise->future();
}

// The watcher is stopped on the GUI thread before the revoke is even queued.
QFuture<void> AppModel::removeRealm(const tessik::Grant& grant) {
    assertGuiThread();
    if (auto found = realmWatchers_.find(grant.id); found != realmWatchers_.end()) {
        auto watchers = std::move(realmWatchers_);
        auto entry = watchers.find(grant.id);
        if (entry->second) entry->second->stop();
        watchers.erase(entry);
        setRealmWatchers(std::move(watchers));
    }
    return detail::runInBackground(
        *platform_.executor, this,
        [store = grantStore_, gate = grantGate_, id = grant.id] {
            std::lock_guard lock(gate->mutex);
            store->revoke(id);
            return store->grants();
        },
        [this, grant](std::vector<tessik::Grant> grants) {
            setGrants(std::move(grants));
            setTerritoriesAreStale(true);
            // A removed realm is never shown again, not even in summaries loaded before.
            auto summaries = territorySummaries_;
            // Summaries match by the raw grant path, while the active-root check below compares
            // standardized paths; the setter runs only when a summary was actually removed.
            if (std::erase_if(summaries, [&](const tessik::RealmSummary& s) { return s.path == grant.path; }) > 0)
                setTerritorySummaries(std::move(summaries));
            if (activeRootURL_ && activeRootURL_->standardized().path() == standardizedPath(grant.path))
                clearActiveRealm();
        });
}

// Drops root, access, both snapshots, deltas, findings, heavy items and the scan session state
// together, so no view shows a mix of two realms.
void AppModel::clearActiveRealm() {
    assertGuiThread();
    // A history load still running belongs to the realm left: it fills nothing.
    if (isLoadingRealmHistory_) {
        // Bumping the counter makes any completion that captured the old value ignore its result;
        // proposeRuleFiling's completion checks this same counter.
        setHistoryLoadGeneration(historyLoadGeneration_ + 1);
        setIsLoadingRealmHistory(false);
    }
    setActiveRootURL(std::nullopt);
    setActiveAccess(nullptr);
    setPreviousSnapshot(nullptr);
    setLatestSnapshot(nullptr);
    setDeltas({});
    setFindings({});
    setHeavyItems({});
    session_->reset();
}

}  // namespace varneth
