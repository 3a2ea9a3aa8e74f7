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

// Resolves each realm's bookmark and looks at the user's own folders. Runs on
// the executor: the grant store is read under its lock, one access at a time,
// so a job writing the grants file waits for one resolve at most.
RealmReachability lookAt(const std::vector<tessik::Grant>& grants, const tessik::GrantStore& store,
                         std::mutex& gate) {
    RealmReachability found;
    const auto opens = [&](const tessik::FileUrl& url) {
        const std::string key = tessik::PathText::standardize(url.path());
        if (auto known = found.opensByPath.find(key); known != found.opensByPath.end()) return known->second;
        bool open = false;
        {
            std::lock_guard lock(gate);
            open = store.access(url) != nullptr;
        }
        found.opensByPath.emplace(key, open);
        return open;
    };
    for (const tessik::Grant& grant : grants) opens(tessik::FileUrl::fromPath(grant.path));

    const auto place = [&](const std::string& path) -> std::optional<RealmReachability::Place> {
        if (path.empty() || path.front() != '/') return std::nullopt;
        const tessik::FileUrl url = tessik::FileUrl::fromPath(path, true);
        return RealmReachability::Place{url, isFolder(path), opens(url)};
    };
    const std::string home = tessik::UserDirs::home();
    found.home = place(home);
    if (auto desktop = AppModel::desktopURL()) found.desktop = place(desktop->path());
    found.downloads = place(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString());
    if (!home.empty()) found.applications = place(tessik::PathText::join(home, "Applications"));
    return found;
}

}  // namespace

RealmReachability GrantFlow::reachabilityBeforeFirstLook() const {
    // Where the Desktop is and whether a grant covers it, so the Desktop's
    // section shows right away; whether a folder stands there waits for the look.
    RealmReachability seed;
    if (auto desktop = AppModel::desktopURL()) {
        const bool covered = model_.grantStore()->grantCovering(*desktop).has_value();
        seed.desktop = RealmReachability::Place{*desktop, false, covered};
        seed.opensByPath.emplace(tessik::PathText::standardize(desktop->path()), covered);
    }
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
    // One look at a time; a request while one runs asks for one more after it,
    // which sees every change made meanwhile.
    if (look_.running) {
        look_.again = true;
        return;
    }
    look_.running = true;
    const uint64_t look = ++looksBegun_;
    struct Looked {
        RealmReachability found;
        // The active realm's access as its grant opens now, for a page that
        // was shown while its folder was away (opened here, off the GUI thread).
        AccessPtr active;
    };
    folderLooks_->run(
        [grants = model_.grants(), store = model_.grantStore(), gate = gate_, root = model_.activeRootURL()] {
            Looked looked{lookAt(grants, *store, *gate), nullptr};
            if (root && looked.found.opens(*root)) {
                std::lock_guard lock(*gate);
                looked.active = store->access(*root);
            }
            return looked;
        },
        [this, look, root = model_.activeRootURL()](Looked looked) {
            look_.running = false;
            const bool wasOpen = root && model_.realmReachability().opens(*root);
            model_.setRealmReachability(std::move(looked.found));
            if (root && model_.activeRootURL() == root) {
                const bool reopened = renewActiveAccess(std::move(looked.active));
                // The realm's folder went (a drive ejected, a folder moved
                // away) or came back: Browse shows what is there now, not the
                // rows it listed before.
                if (!reopened && model_.realmReachability().opens(*root) != wasOpen) detail::forgetRealm(model_, *root);
            }
            endAbsenceSeen(look);
            if (std::exchange(look_.again, false)) lookAtFolders();
        });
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
    // The folder the looks look at: the one named when it is a realm's or a
    // place's, else the realm that holds it.
    std::string key = tessik::PathText::standardize(folder.path());
    if (model_.realmReachability().opensByPath.count(key) == 0) {
        std::string holder;
        for (const tessik::Grant& grant : model_.grants()) {
            const std::string granted = tessik::PathText::standardize(grant.path);
            if (granted.size() > holder.size() && tessik::PathText::isInside(key, granted)) holder = granted;
        }
        if (!holder.empty()) key = std::move(holder);
    }
    absence_ = Absence{std::move(key), message, looksBegun_};
    model_.setErrorMessage(message);
    lookAtFolders();
}

void GrantFlow::endAbsenceSeen(uint64_t look) {
    if (!absence_ || look <= absence_->looksBefore) return;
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
