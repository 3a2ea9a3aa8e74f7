#pragma once

#include <functional>

#include "scan/work_executor.h"

namespace varneth {

// Where the model runs work that must not hold up the GUI thread: patrols,
// history and territory loads, file moves, file writes. Production backs it
// with a thread pool the model's platform owns; tests run jobs by hand, when
// and in the order they choose. Jobs must not throw. The browse session shares
// it, so one place bounds how many threads touch the disk.
class Executor : public tessik::WorkExecutor {
public:
    // Returns once every job posted so far has ended. Called on the GUI thread
    // at shutdown, after the model asked its running work to stop; jobs still
    // running must not wait for the GUI thread.
    virtual void waitForIdle() = 0;
};

}  // namespace varneth
