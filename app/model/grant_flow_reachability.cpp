#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <QStandardPaths>

#include "foundation/file_url.h"
#include "model/grant_flow.h"

#include "model/app_model.h"
#include "model/detail/moved_items.h"
#include "model/hand_off.h"
#include "model/realm_reachability.h"
#include "platform/folder_bookmark.h"
#include "platform/user_dirs.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"
#include "scan/scan_session.h"

namespace varneth {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string keyOf(const std::string& path) { return tessik::PathText::standardize(path); }

// A record made before volumes were recorded: it cannot follow its drive to
// another device number, so it is recorded anew whenever its folder is found.
bool recordsNoVolume(const tessik::Grant& grant) {
    const auto identity = tessik::platform::FolderBookmark::identity(grant.bookmark);
    return identity && identity->volume.empty();
}

// Where the user's own folders are and whether a folder stands at each. Runs
// on the executor; whether a grant opens them comes from the realms' looks.
RealmReachability lookAtPlaces() {
    RealmReachability found;
    const auto place = [&](const std::string& path) -> std::optional<RealmReachability::Place> {
        if (path.empty() || path.front() != '/') return std::nullopt;
        return RealmReachability::Place{tessik::FileUrl::fromPath(path, true), isFolder(path), false};
    };
    const std::string home = tessik::UserDirs::home();
    found.home = place(home);
    if (auto desktop = AppModel::desktopURL()) found.desktop = place(desktop->path());
    found.downloads = place(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString());
    if (!home.empty()) found.applications = place(tessik::PathText::join(home, "Applications"));
    return found;
}

}  // namespace

bool GrantFlow::recordedWithoutVolume(const tessik::FileUrl& url) const {
    const std::optional<tessik::Grant> grant = tessik::GrantStore::covering(model_.grantStore()->listed(), url);
    return grant && recordsNoVolume(*grant);
}

RealmReachability GrantFlow::reachabilityBeforeFirstLook() {
    // Where the Desktop is and whether a grant covers it, so the Desktop's
    // section shows right away; whether a folder stands there waits for the look.
    RealmReachability seed;
    if (auto desktop = AppModel::desktopURL()) {
        const bool covered = tessik::GrantStore::covering(model_.grants(), *desktop).has_value();
        seed.desktop = RealmReachability::Place{*desktop, false, covered};
        seed.opensByPath.emplace(keyOf(desktop->path()), covered);
    }
    places_ = seed;
    return seed;
}

void GrantFlow::adoptGrants(std::vector<tessik::Grant> grants) {
    model_.setGrants(std::move(grants));
    // A realm removed, or moved to another folder, is never shown again by
    // going back to it: its grant is gone, and what stands at its path now
    // is no realm's.
    model_.session()->forgetHistory([&granted = model_.grants()](const tessik::FileUrl& root) {
        const std::string path = root.standardized().path();
        return std::none_of(granted.begin(), granted.end(), [&](const tessik::Grant& grant) {
            return tessik::PathText::isInside(path, tessik::PathText::standardize(grant.path));
        });
    });
    lookAtFolders();
}

void GrantFlow::lookAtFolders() {
    model_.assertGuiThread();
    // What a removed grant's looks found goes with it.
    std::erase_if(realmLooks_, [&](const auto& entry) {
        return !entry.second.running &&
               std::none_of(model_.grants().begin(), model_.grants().end(),
                            [&](const tessik::Grant& grant) { return keyOf(grant.path) == entry.first; });
    });
    for (const tessik::Grant& grant : model_.grants()) lookAtRealm(grant);
    lookAtPlaces();
}

void GrantFlow::lookAtRealm(const tessik::FileUrl& root) {
    model_.assertGuiThread();
    const std::string key = keyOf(root.path());
    for (const tessik::Grant& grant : model_.grants())
        if (keyOf(grant.path) == key) return lookAtRealm(grant);
}

void GrantFlow::lookAtRealm(const tessik::Grant& grant) {
    const std::string key = keyOf(grant.path);
    Look& look = realmLooks_[key];
    // One look at a time per folder: one that hangs holds one worker, however
    // often the window is activated meanwhile.
    if (look.running) {
        look.again = true;
        return;
    }
    look.running = true;
    const uint64_t number = ++looksBegun_;
    struct Looked {
        bool opens = false;
        // The record of the grant looked through.
        std::string bookmark;
        // The realm's access as its grant opens now, for a page that was
        // shown while its folder was away (opened here, off the GUI thread).
        AccessPtr access;
        // The grant recorded anew with its volume.
        std::optional<tessik::Grant> renewed;
    };
    folderLooks_->run(
        [store = model_.grantStore(), gate = gate_, listed = grant] {
            Looked looked;
            // The grant as the store has it now (renewed, or removed, since
            // the list was shown); no lock is held while its folder is looked at.
            const std::optional<tessik::Grant> current =
                tessik::GrantStore::covering(store->listed(), tessik::FileUrl::fromPath(listed.path, true));
            if (!current) return looked;
            const tessik::Grant& grant = *current;
            looked.bookmark = grant.bookmark;
            looked.access = store->access(grant);
            looked.opens = looked.access != nullptr;
            if (!looked.opens || !recordsNoVolume(grant)) return looked;
            try {
                tessik::GrantStore::Platform::Renewed found = store->renewal(grant);
                std::lock_guard lock(*gate);
                // Only the record this look checked is replaced.
                const auto stored = store->grants();
                const bool same = std::any_of(stored.begin(), stored.end(), [&](const tessik::Grant& g) {
                    return g.id == grant.id && g.bookmark == grant.bookmark;
                });
                if (same) looked.renewed = store->recordRenewal(grant, std::move(found));
            } catch (const std::exception&) {
                // Recorded at a later look; the folder opened all the same.
            }
            return looked;
        },
        [this, key, number](Looked looked) {
            Look& look = realmLooks_[key];
            look.running = false;
            const std::optional<tessik::FileUrl> root = model_.activeRootURL();
            const bool active = root && keyOf(root->path()) == key;
            const bool wasOpen = active && model_.realmReachability().opens(*root);
            look.opens = looked.opens;
            look.bookmark = looked.bookmark;
            showReachability();
            // The realm as the window lists it now takes its new record; one
            // removed or moved since is not brought back, nor watched again.
            std::vector<tessik::Grant> grants = model_.grants();
            const auto listed = looked.renewed ? std::find_if(grants.begin(), grants.end(),
                                                              [&](const tessik::Grant& g) { return g.id == looked.renewed->id; })
                                               : grants.end();
            if (listed != grants.end()) {
                *listed = *looked.renewed;
                model_.setGrants(std::move(grants));
                renewRealm(*looked.renewed);
            } else if (active && model_.activeRootURL() == root) {
                const bool reopened = looked.opens && renewActiveAccess(std::move(looked.access));
                // The realm's folder went (a drive ejected, a folder moved
                // away) or came back: Browse shows what is there now, not the
                // rows it listed before.
                if (!reopened && model_.realmReachability().opens(*root) != wasOpen) detail::forgetRealm(model_, *root);
            }
            endAbsenceSeen(key, number);
            if (std::exchange(realmLooks_[key].again, false)) {
                const auto& grants = model_.grants();
                const auto still = std::find_if(grants.begin(), grants.end(),
                                                [&](const tessik::Grant& g) { return keyOf(g.path) == key; });
                if (still != grants.end()) lookAtRealm(*still);
            }
        });
}

void GrantFlow::lookAtPlaces() {
    if (placesLook_.running) {
        placesLook_.again = true;
        return;
    }
    placesLook_.running = true;
    ++looksBegun_;
    folderLooks_->run([] { return varneth::lookAtPlaces(); },
                      [this](RealmReachability found) {
                          placesLook_.running = false;
                          places_ = std::move(found);
                          showReachability();
                          if (std::exchange(placesLook_.again, false)) lookAtPlaces();
                      });
}

void GrantFlow::showReachability() {
    RealmReachability shown;
    for (const tessik::Grant& grant : model_.grants()) {
        const auto found = realmLooks_.find(keyOf(grant.path));
        if (found != realmLooks_.end() && found->second.opens) shown.opensByPath[found->first] = *found->second.opens;
    }
    // A place opens when a grant covers it and that grant's folder opened.
    const auto place = [&](const std::optional<RealmReachability::Place>& seen) -> std::optional<RealmReachability::Place> {
        if (!seen) return std::nullopt;
        RealmReachability::Place placed = *seen;
        const std::optional<tessik::Grant> grant = tessik::GrantStore::covering(model_.grantStore()->listed(), placed.url);
        placed.opens = grant && shown.opens(tessik::FileUrl::fromPath(grant->path, true));
        shown.opensByPath[keyOf(placed.url.path())] = placed.opens;
        return placed;
    };
    // Before the first look at the places, the Desktop as it was seeded.
    shown.home = place(places_.home);
    shown.desktop = place(places_.desktop);
    shown.downloads = place(places_.downloads);
    shown.applications = place(places_.applications);
    if (shown != model_.realmReachability()) model_.setRealmReachability(std::move(shown));
}

bool GrantFlow::renewActiveAccess(AccessPtr access) {
    // The realm was selected while its folder was away, or its grant has
    // recorded another folder since: what the page acts through is renewed.
    if (!access) return false;
    const auto& current = model_.activeAccess();
    if (current && current->granted() == access->granted()) return false;
    model_.reopenActiveRealm(std::move(access));
    return true;
}

void GrantFlow::reportAbsence(const tessik::FileUrl& folder, const QString& message) {
    model_.assertGuiThread();
    // The folder the looks look at: the realm that holds it, else the one named.
    std::string key = keyOf(folder.path());
    if (const std::optional<tessik::Grant> holder = tessik::GrantStore::covering(model_.grantStore()->listed(), folder))
        key = keyOf(holder->path);
    absence_ = Absence{std::move(key), message, looksBegun_};
    model_.setErrorMessage(message);
    lookAtFolders();
}

void GrantFlow::endAbsenceSeen(const std::string& folder, uint64_t look) {
    if (!absence_ || folder != absence_->folder || look <= absence_->looksBefore) return;
    // Another message took its place: that one is not ours to take away.
    if (model_.errorMessage() != absence_->message) {
        absence_.reset();
        return;
    }
    const auto& opens = model_.realmReachability().opensByPath;
    const auto found = opens.find(absence_->folder);
    if (found == opens.end() || !found->second) return;
    absence_.reset();
    model_.setErrorMessage(std::nullopt);
}

}  // namespace varneth
