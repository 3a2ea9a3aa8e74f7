#pragma once

// Private to the model's .cpp files.

#include "model/app_model.h"
#include "model/executor.h"
#include "model/hand_off.h"
#include "scan/owner_queue.h"

namespace varneth {

// How the model's work leaves the GUI thread, by kind. The model owns them, so
// no result comes back to a model that is gone.
struct AppModel::HandOffs {
    explicit HandOffs(const Platform& platform)
        : work(platform.executor, platform.mainQueue),
          historyLoads(platform.executor, platform.mainQueue),
          ruleFiling(platform.executor, platform.mainQueue),
          folderLooks(platform.executor, platform.mainQueue),
          fileActions(platform.executor, platform.mainQueue, HandOff::Order::serial),
          shieldWrites(platform.executor, platform.mainQueue, HandOff::Order::serial) {}

    // Work with no order of its own: grant changes, previews of a tidy or an
    // organise run.
    HandOff work;
    // The newest load of each kind wins.
    HandOff historyLoads;
    HandOff ruleFiling;
    // The looks at the realms' folders (one at a time, by the model's own count).
    HandOff folderLooks;
    // Moves of the user's files (Trash, stash, organise and their undo) run
    // one at a time: each starts on the GUI thread once the one before has
    // applied its result, so it reads the undo records and findings that one
    // left, as if every action ran to its end at once.
    HandOff fileActions;
    // Writes of the identities file, one after the other.
    HandOff shieldWrites;
};

}  // namespace varneth
