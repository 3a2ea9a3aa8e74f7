#include <sys/stat.h>

#include <mutex>
#include <utility>

#include <QStandardPaths>

#include "foundation/file_url.h"
#include "model/grant_flow.h"

#include "model/app_model.h"
#include "model/hand_off.h"
#include "model/realm_reachability.h"
#include "platform/user_dirs.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"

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
    folderLooks_->run(
        [grants = model_.grants(), store = model_.grantStore(), gate = gate_] { return lookAt(grants, *store, *gate); },
        [this](RealmReachability found) {
            look_.running = false;
            model_.setRealmReachability(std::move(found));
            if (std::exchange(look_.again, false)) lookAtFolders();
        });
}

}  // namespace varneth
