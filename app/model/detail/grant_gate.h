#pragma once

// Private to the model's .cpp files.

#include <mutex>

#include "model/app_model.h"

namespace varneth {

// The grant store is not for concurrent use: the GUI thread opens access
// through it while executor jobs change it and write its file.
struct AppModel::GrantGate {
    std::mutex mutex;
};

}  // namespace varneth
