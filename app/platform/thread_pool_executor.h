#pragma once

#include <memory>

#include "model/executor.h"

class QThreadPool;

namespace varneth {

// The model's executor: a thread pool of its own (not Qt's global one), one
// thread per processor.
class ThreadPoolExecutor final : public Executor {
public:
    ThreadPoolExecutor();
    ~ThreadPoolExecutor() override;

    void post(std::function<void()> job) override;
    void waitForIdle() override;

private:
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace varneth
