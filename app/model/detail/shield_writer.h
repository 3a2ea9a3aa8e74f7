#pragma once

// Private to the model's .cpp files.

#include "model/app_model.h"
#include "realms/realm_identity_store.h"

namespace varneth {

// The identity store as the identities file knows it: only the shield writes,
// which run one after the other, touch it, so every write starts from the one
// before.
struct AppModel::ShieldWriter {
    explicit ShieldWriter(tessik::RealmIdentityStore initial) : store(std::move(initial)) {}
    tessik::RealmIdentityStore store;
};

}  // namespace varneth
