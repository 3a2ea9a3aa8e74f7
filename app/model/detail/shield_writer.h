#pragma once

// Private to the model's .cpp files.

#include "model/app_model.h"
#include "model/detail/serial_queue.h"
#include "realms/realm_identity_store.h"

namespace varneth {

// The identity store as the identities file knows it: only the serial write
// jobs touch it, so every write starts from the one before.
struct AppModel::ShieldWriter {
    explicit ShieldWriter(tessik::RealmIdentityStore initial) : store(std::move(initial)) {}
    detail::SerialQueue queue;
    tessik::RealmIdentityStore store;
};

}  // namespace varneth
