#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "model/executor.h"

namespace varneth::test {

// The model's executor as plain threads: jobs run in posting order as threads
// free up, several at once. Every hand-over goes through a std::mutex, so
// ThreadSanitizer sees it (Qt's own pool synchronises inside a library it
// cannot look into). The threads end with the executor, after every job.
class WorkerThreads final : public varneth::Executor {
public:
    explicit WorkerThreads(unsigned count = 4);
    ~WorkerThreads() override;

    void post(std::function<void()> job) override;
    void waitForIdle() override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace varneth::test
