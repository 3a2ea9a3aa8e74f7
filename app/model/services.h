#pragma once

#include <memory>
#include <optional>

#include "realms/realm_identity_store.h"

namespace tessik {
class GrantStore;
class OrganiseService;
class ScanSession;
class SnapshotScanner;
class SnapshotStore;
class StashService;
class TrashService;
}  // namespace tessik

namespace varneth {

// The core services the model owns for the life of the process. Each one left
// empty is built at start-up with its default (the stores in the support
// folder); an injected one is used as given, and no file is touched for it.
struct Services {
    std::shared_ptr<tessik::GrantStore> grantStore;
    std::shared_ptr<tessik::ScanSession> session;
    std::shared_ptr<tessik::SnapshotScanner> snapshotScanner;
    std::shared_ptr<tessik::SnapshotStore> snapshotStore;
    std::shared_ptr<const tessik::TrashService> trashService;
    std::shared_ptr<const tessik::StashService> stashService;
    std::shared_ptr<const tessik::OrganiseService> organiseService;
    std::optional<tessik::RealmIdentityStore> realmIdentityStore;
};

}  // namespace varneth
