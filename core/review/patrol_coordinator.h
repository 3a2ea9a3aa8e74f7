#pragma once

#include <functional>
#include <stop_token>

#include "foundation/file_url.h"
#include "review/patrol_result.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"

namespace tessik {

// One patrol of one realm: find the previous snapshot, walk, compare, review,
// store. Owns nothing and keeps nothing between calls.
namespace PatrolCoordinator {

enum class Stage { load, walk, deltas, review, save };
// Told how long each stage took, for measurements; may be empty.
using StageTimer = std::function<void(Stage stage, double seconds)>;

// Walks `root` (a standardised URL; the store is asked for its path; held by
// whoever checked it is the realm's folder, so the walk lists that folder
// whatever stands at its path meanwhile) and
// stores the new snapshot, keeping the newest eight of the realm. `progress`
// goes to the scanner as it is. `now` is the patrol's date: the snapshot's
// capture date and the moment its findings are judged at. The store's lock is held only around the
// write, never across the walk.
//
// Throws whatever the store, the scanner or the delta engine throws;
// SnapshotStoreException(incompleteSnapshot) for a snapshot with gaps the walk
// did not record; Cancelled when `stop` is set before the snapshot is saved.
// In all these cases nothing is stored.
PatrolResult patrol(const platform::RealmRoot& root, SnapshotScanner& scanner, SnapshotStore& store,
                    const SnapshotScanner::Progress& progress, Date now, std::stop_token stop = {},
                    const StageTimer& stageTimer = {});

}  // namespace PatrolCoordinator
}  // namespace tessik
