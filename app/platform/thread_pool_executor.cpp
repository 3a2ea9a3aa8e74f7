#include "platform/thread_pool_executor.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include <QThreadPool>

namespace varneth {

namespace {

// Once per pool thread; threads it creates inherit its nice value. Raising a
// nice value is always allowed, so this never fails for lack of rights.
void lowerThisThreadsPriority() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    const id_t thread = id_t(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, thread, std::min(19, nice + ThreadPoolExecutor::backgroundNiceIncrement));
}

// Whether a new thread would find a descriptor for its wake-up now.
bool descriptorLeft() {
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

struct ThreadPoolExecutor::Stalls {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    uint64_t lastJob = 0;
    std::map<uint64_t, Clock::time_point> running;
    std::thread monitor;

    uint64_t begin() {
        std::lock_guard lock(mutex);
        running.emplace(++lastJob, Clock::now());
        return lastJob;
    }
    void end(uint64_t job) {
        std::lock_guard lock(mutex);
        running.erase(job);
    }
    // Sets the pool's budget to its own plus one thread per stalled job, a
    // few times a second, until ended. Touches no disk.
    void watch(QThreadPool& pool, int budget) {
        const auto stall = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stallSeconds));
        int made = budget;  // at most, the pool's threads
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return ending; })) {
            const auto now = Clock::now();
            int stalled = 0;
            for (const auto& [job, started] : running)
                if (now - started >= stall) ++stalled;
            int wanted = budget + std::min(stalled, stalledThreadsAtMost);
            // Past the threads made so far the pool makes one anew, and Qt
            // ends the process when no descriptor is left for its wake-up:
            // one at a time, and only while a descriptor is to be had.
            if (wanted > made) wanted = descriptorLeft() ? made + 1 : made;
            made = std::max(made, wanted);
            if (pool.maxThreadCount() != wanted) pool.setMaxThreadCount(wanted);
        }
    }
};

ThreadPoolExecutor::ThreadPoolExecutor(int maxThreads, Stalled stalled) : pool_(std::make_unique<QThreadPool>()) {
    if (maxThreads > 0) pool_->setMaxThreadCount(maxThreads);
    // Threads are kept, never ended when idle: each new one needs a wake-up
    // descriptor, and Qt ends the process when none is left to make it.
    pool_->setExpiryTimeout(-1);
    if (stalled == Stalled::count) return;
    stalls_ = std::make_shared<Stalls>();
    stalls_->monitor = std::thread([stalls = stalls_.get(), pool = pool_.get(), budget = pool_->maxThreadCount()] {
        stalls->watch(*pool, budget);
    });
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    if (stalls_) {
        {
            std::lock_guard lock(stalls_->mutex);
            stalls_->ending = true;
        }
        stalls_->wake.notify_all();
        stalls_->monitor.join();
    }
    pool_->waitForDone();
}

void ThreadPoolExecutor::post(std::function<void()> job) {
    pool_->start([job = std::move(job), stalls = stalls_] {
        lowerThisThreadsPriority();
        const uint64_t id = stalls ? stalls->begin() : 0;
        job();
        if (stalls) stalls->end(id);
    });
}

void ThreadPoolExecutor::waitForIdle() { pool_->waitForDone(); }

}  // namespace varneth
