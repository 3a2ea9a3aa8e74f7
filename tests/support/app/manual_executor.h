#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "model/executor.h"

namespace varneth::test {

// Keeps every posted job until the test runs it, on the test's thread, in the
// order the test chooses. Jobs left unrun are dropped with the executor.
class ManualExecutor final : public varneth::Executor {
public:
    void post(std::function<void()> job) override;
    // Nothing runs by itself, so there is nothing to wait for.
    void waitForIdle() override {}

    size_t pendingCount() const;
    // Runs the oldest job; false when there is none.
    bool runNext();
    // Runs the job at `index` (0 = oldest) out of order.
    void runAt(size_t index);
    // Runs jobs, also those that jobs post, until none is left; returns how many ran.
    size_t runAll();

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace varneth::test
