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
//
// Unless made with Stalled::count, a job that has run for longer than
// stallSeconds no longer counts against its budget: one more thread may
// start meanwhile. A job stuck on a share that stopped answering (listing it,
// totalling it, patrolling it) so never holds up the work of other realms
// queued behind it, however many such jobs the user starts.
class ThreadPoolExecutor final : public Executor {
public:
    enum class Stalled {
        // Another thread may start beside each job stalled past stallSeconds.
        growPast,
        // Every running job counts against the budget.
        count,
    };
    // `maxThreads`: 0 for one thread per processor.
    explicit ThreadPoolExecutor(int maxThreads = 0, Stalled stalled = Stalled::growPast);
    ~ThreadPoolExecutor() override;

    static constexpr int backgroundNiceIncrement = 10;
    // The looks at granted folders: one thread each, however many hang.
    static constexpr int lookThreads = 64;
    // How long a job runs before another thread may start beside it, and how
    // many threads past the budget stalled jobs may make.
    static constexpr double stallSeconds = 1.0;
    static constexpr int stalledThreadsAtMost = 32;

    void post(std::function<void()> job) override;
    void waitForIdle() override;

private:
    struct Stalls;
    std::unique_ptr<QThreadPool> pool_;
    // The running jobs and the thread that lets the pool grow past stalled
    // ones; none for a pool of a fixed size.
    std::shared_ptr<Stalls> stalls_;
};

}  // namespace varneth
