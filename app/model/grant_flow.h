#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QString>

#include "foundation/file_url.h"
#include "model/folder_picker.h"
#include "model/realm_reachability.h"
#include "platform/realm_root.h"
#include "realms/grant.h"

template <typename T>
class QPromise;

namespace tessik {
class ScopedAccess;
}

namespace varneth {

class AppModel;
class HandOff;

// Which folders the model may patrol: the one grant flow (a new realm, the
// Desktop, a realm reconnected to another folder), the removal of a realm,
// access to a granted folder, and the looks at whether the realms' folders
// open. The grant store is changed only on the executor (its file is written
// there), under a lock that no look at a granted folder is made under and
// that the GUI thread never takes: a folder on a share that stopped answering
// holds up only the work that looks at it. Owned by the model; GUI thread.
class GrantFlow {
public:
    using AccessPtr = std::shared_ptr<tessik::ScopedAccess>;

    explicit GrantFlow(AppModel& model);
    ~GrantFlow();
    GrantFlow(const GrantFlow&) = delete;
    GrantFlow& operator=(const GrantFlow&) = delete;

    // Access to a granted folder as the covering grant recorded it, from
    // memory: nothing is looked at on the disk, and holding its root (on a
    // worker) checks that the folder there is the granted one. Nothing when
    // no grant covers it or the last look through its grant's record found
    // its realm's folder away. For
    // the operations that act on a folder; screens that only show whether a
    // realm is reachable read the model's realmReachability().
    AccessPtr openAccess(const tessik::FileUrl& url) const;
    // The folder the grant covering `url` recorded (the grant's record, read
    // without touching the disk): what Browse and a realm's watcher hold its
    // folder to, also while the folder is gone. Nothing when no grant covers
    // it or its record tells none.
    std::optional<tessik::platform::GrantedIdentity> grantedIdentity(const tessik::FileUrl& url) const;
    // The granted folder covering a folder and who it is, from the grant
    // store's list as it is at each call (any thread; memory only): what
    // Browse holds its roots to, so a grant removed or renewed holds at its
    // next listing. It keeps the store, not the model, and may outlive the model.
    std::function<std::optional<tessik::platform::GrantedFolder>(const tessik::FileUrl&)> browseGrants() const;

    // The folder panel: directories only, one at a time, the realm message,
    // the given prompt, starting at `directoryURL` when given.
    FolderPickerRequest makeRealmOpenPanel(const std::optional<tessik::FileUrl>& directoryURL,
                                           const QString& prompt) const;
    // Asks for a folder; grants it (grants = the store's list, territories
    // stale) and selects it. Nothing on a cancel; a failed grant is logged,
    // and one that could not be saved is not listed and says why in errorMessage.
    QFuture<void> grantRealm();
    // The same for the Desktop, the panel opening there; the Desktop is not selected.
    QFuture<void> grantDesktop();
    // Renews the grant's bookmark; only when the folder it recorded is gone,
    // asks for the folder at the grant's path and replaces the grant by the
    // chosen one. A renewal that could not be saved changes nothing and says
    // why in errorMessage (no folder is asked for). Whatever worked from the
    // old record (the active realm's access and Browse, the realm's watcher)
    // works from the renewed one.
    QFuture<void> regrant(const tessik::Grant& grant);
    // Stops the realm's watcher and revokes the grant; once that is saved,
    // grants = the store's list, territories stale, and clears the active
    // realm when it was this one. A removal that could not be saved leaves
    // the realm as it was (watched again) and says so in errorMessage.
    QFuture<void> removeRealm(const tessik::Grant& grant);

    // Looks again at the realms' folders and the user's own on the executor,
    // each folder on its own, and sets realmReachability as each look ends: a
    // folder whose look hangs (a share that stopped answering) stays as it
    // was last seen, or not looked at yet, and holds up no other. Returns at
    // once. When the active realm's folder is found gone, or back, Browse
    // lists it again: the rows of a folder that went go with it. A grant
    // recorded before volumes were recorded is recorded anew, with its
    // volume, whenever a look finds its folder.
    void lookAtFolders();
    // Looks again at the folder of the realm shown at `root` alone, as
    // lookAtFolders() does; nothing when no realm is shown there.
    void lookAtRealm(const tessik::FileUrl& root);
    // An action found `folder` (a realm's, or the Desktop) away or not the
    // granted one: errorMessage = `message`, and the folders are looked at
    // at once, so the sidebar offers "Grant again…" right away. The message
    // goes once a later look finds the folder back (or granted again), unless
    // another message took its place meanwhile.
    void reportAbsence(const tessik::FileUrl& folder, const QString& message);
    // Whether the grant covering `url` was recorded before volumes were
    // (read from memory): a look records it anew once its folder is found.
    bool recordedWithoutVolume(const tessik::FileUrl& url) const;
    // What is known of the folders before the first look ends (start-up).
    RealmReachability reachabilityBeforeFirstLook();

private:
    // grants = the list given, then a look at the folders: what the screens
    // show of the realms follows every change of the list. Browse's Back no
    // longer leads into a folder no grant covers.
    void adoptGrants(std::vector<tessik::Grant> grants);
    // The one way a folder is granted, for every entry (a new realm, the
    // Desktop, a realm reconnected): the folder panel at `startFolder`, then
    // the grant of what was picked on the executor. A new grant is selected;
    // for `replacing`, the same folder keeps its grant and another folder
    // takes the realm's place (replaceRealm). A failure is logged; a grant
    // that could not be saved is not listed and says why in errorMessage.
    struct GrantAsk {
        tessik::FileUrl startFolder;
        QString prompt;
        std::optional<tessik::Grant> replacing;
    };
    void askAndGrant(GrantAsk ask, std::shared_ptr<QPromise<void>> promise);
    // The realm `grant` goes to `folder` under `replacement`, in its place in
    // the list; `created`: the folder was no realm before, so the realm's
    // settings follow it. A move that could not be saved leaves the realm as
    // it was (watched again) and says so in errorMessage.
    void replaceRealm(const tessik::Grant& grant, const tessik::Grant& replacement, bool created,
                      const tessik::FileUrl& folder, std::shared_ptr<QPromise<void>> promise);
    // The grant of a realm now records another folder (it was made again and
    // granted again): the active realm's access and Browse, and the realm's
    // watcher, are renewed from it.
    void renewRealm(const tessik::Grant& renewed);
    // After a look, `access` to the active realm as it opens now: taken when
    // the page's own access is missing or was opened under another record.
    // True when the realm was opened again from it.
    bool renewActiveAccess(AccessPtr access);
    // The look of one folder (a realm's root, by standardised path) and what
    // it found; lookPlaces() looks at the user's own folders.
    void lookAtRealm(const tessik::Grant& grant);
    void lookAtPlaces();
    // realmReachability from what the looks found so far.
    void showReachability();
    // After a look numbered `look` of `folder` ended: the absence reported
    // before it began is over when that look found its folder open.
    void endAbsenceSeen(const std::string& folder, uint64_t look);
    // A realm reconnected to another folder keeps its cadence, filing rules,
    // organise names and shield under the new grant.
    void carrySettings(const tessik::Grant& from, const tessik::Grant& to);

    AppModel& model_;
    // Serialises changes of the grant store (it is not for concurrent use)
    // and the writes of its file. Never held while a granted folder is looked
    // at, and never taken on the GUI thread.
    std::shared_ptr<std::mutex> gate_;
    // Grant changes.
    std::unique_ptr<HandOff> work_;
    // The looks at the folders: one at a time per folder (a realm's root by
    // its standardised path, or the user's own folders); a request while one
    // runs asks for one more after it, which sees every change made meanwhile.
    std::unique_ptr<HandOff> folderLooks_;
    struct Look {
        bool running = false;
        bool again = false;
        // The record of the grant the last look that ended looked through.
        std::string bookmark;
        // What the last look that ended found; nothing before the first ended.
        std::optional<bool> opens;
    };
    std::map<std::string, Look> realmLooks_;
    Look placesLook_;
    RealmReachability places_;
    // Looks begun so far; each look knows its number.
    uint64_t looksBegun_ = 0;
    // The last absence reported and still in errorMessage: the folder looked
    // at for it (by standardised path) and the looks begun before it.
    struct Absence {
        std::string folder;
        QString message;
        uint64_t looksBefore = 0;
    };
    std::optional<Absence> absence_;
};

}  // namespace varneth
