#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/services.h"
#include "model/shell_actions.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "snapshots/snapshot_store.h"

// What the benchmarks of the application share around the real model: a
// shell that opens nothing, and stores kept in a data folder of the run's own.
namespace bench {

class NoShell final : public varneth::ShellActions {
public:
    void openMainWindow() override {}
    void openSettings() override {}
    void quit() override {}
};

// The model's stores in the folder `data`, with these realms granted.
inline varneth::Services servicesIn(const std::string& data, const std::vector<tessik::FileUrl>& granted = {}) {
    const tessik::FileUrl folder = tessik::FileUrl::fromPath(data, true);
    varneth::Services services;
    services.grantStore = std::make_shared<tessik::GrantStore>(folder.appending("grants.json"));
    services.snapshotStore = std::make_shared<tessik::SnapshotStore>(folder.appending("snapshots.json"));
    services.realmIdentityStore.emplace(folder);
    for (const tessik::FileUrl& realm : granted) services.grantStore->grant(realm);
    return services;
}

}  // namespace bench
