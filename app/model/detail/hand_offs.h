#pragma once

// Private to the model's .cpp files.

#include "model/app_model.h"
#include "model/executor.h"
#include "model/hand_off.h"
#include "scan/owner_queue.h"

namespace varneth {

// How the model's own work (history loads, shield writes) leaves the GUI thread. The model owns them, so
// no result comes back to a model that is gone.
struct AppModel::HandOffs {
    explicit HandOffs(const Platform& platform)
        : historyLoads(platform.executor, platform.mainQueue),
          shieldWrites(platform.executor, platform.mainQueue, HandOff::Order::serial) {}

    // The newest history load wins.
    HandOff historyLoads;
    // Writes of the identities file, one after the other.
    HandOff shieldWrites;
};

}  // namespace varneth
