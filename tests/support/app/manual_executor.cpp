/*
 * Holds posted jobs in a mutex-guarded deque and runs them only when the test asks, on the
 * caller's thread.
 */
#include "support/app/manual_executor.h"

#include <stdexcept>

namespace varneth::test {

void ManualExecutor::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool ManualExecutor::runNext() {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

void ManualExecutor::runAt(size_t index) {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (index >= jobs_.size()) throw std::out_of_range("no such job");
        job = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    job();
}

size_t ManualExecutor::runAll() {
    size_t count = 0;
    while (runNext()) ++count;
    return count;
}

}  // namespace varneth::test
