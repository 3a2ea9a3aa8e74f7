#pragma once

#include <memory>

#include "model/executor.h"

class QThreadPool;

namespace varneth {

// The model's executor: a thread pool of its own (not Qt's global one), one
// thread per processor. Its threads, and the threads a patrol starts from
// them, run at a lower priority (nice + backgroundNiceIncrement) than the GUI
// thread, so a patrol busy on every core never starves the window. A thread
// once made is kept while idle, so work goes on through a lasting shortage of
// descriptors (a new thread needs one); only waitForIdle() (at quit) ends them.
class ThreadPoolExecutor final : public Executor {
public:
    // `maxThreads`: 0 for one thread per processor.
    explicit ThreadPoolExecutor(int maxThreads = 0);
    ~ThreadPoolExecutor() override;

    static constexpr int backgroundNiceIncrement = 10;
    // The looks at granted folders: one thread each, however many hang.
    static constexpr int lookThreads = 64;

    void post(std::function<void()> job) override;
    void waitForIdle() override;

private:
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace varneth
