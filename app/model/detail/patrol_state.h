#pragma once

// Private to the model's .cpp files.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "foundation/date.h"
#include "foundation/uuid.h"
#include "model/app_model.h"

namespace varneth {

// What the model keeps between the steps of its patrols.
struct AppModel::PatrolState {
    // The running patrol's serial number; 0 when none runs. Progress reports
    // carry their patrol's serial, so a late report of an ended patrol is dropped.
    uint64_t runningSerial = 0;
    uint64_t lastSerial = 0;

    // The run of "Patrol all realms" in progress, if any: one run at a time,
    // and a stop ends the whole run.
    struct AllRun {
        std::vector<tessik::Grant> grants;
        size_t next = 0;
        int64_t patrolled = 0;
        int64_t skipped = 0;
        bool stopped = false;
        std::optional<QString> lastFailure;
    };
    std::shared_ptr<AllRun> allRun;
};

}  // namespace varneth
