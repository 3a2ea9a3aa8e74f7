#pragma once

#include <exception>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "review/realm_history.h"
#include "snapshots/snapshot_store.h"

namespace tessik {

namespace RealmHistoryLoader {

// Rebuilds a realm's last patrol from the store alone; findings are judged at
// `now`, the moment of loading. Never throws: a store that cannot be read, or two
// snapshots that cannot be compared, give the empty history.
RealmHistory load(const FileUrl& root, SnapshotStore& store, Date now) noexcept;

// The same history, and beside it why the store could not give it (null when
// it could): a realm never patrolled and a store that cannot be read look the
// same in the history alone. The error is a SnapshotStoreException, an FsError
// or std::bad_alloc.
struct Loaded {
    RealmHistory history;
    std::exception_ptr storeError;
};
Loaded loadReporting(const FileUrl& root, SnapshotStore& store, Date now) noexcept;

}  // namespace RealmHistoryLoader
}  // namespace tessik
