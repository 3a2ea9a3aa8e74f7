/*
 * Fixed threads drain one shared queue under one mutex; a single condition variable wakes workers
 * for new jobs or stopping, and waitForIdle as jobs finish.
 */
#include "support/app/worker_threads.h"

namespace varneth::test {

WorkerThreads::WorkerThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerThreads::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void WorkerThreads::waitForIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkerThreads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Reached only once stopping with the queue empty, so jobs posted before destruction still
        // run.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted as running before the unlock, so waitForIdle never sees an empty queue with this
        // job unaccounted.
        ++running_;
        lock.unlock();
        job();
        job = nullptr;  // what the job held goes on this thread, before it counts as done
        lock.lock();
        --running_;
        changed_.notify_all();
    }
}

}  // namespace varneth::test
