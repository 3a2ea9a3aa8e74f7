#include "platform/thread_pool_executor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

ThreadPoolExecutor::ThreadPoolExecutor(int maxThreads) : pool_(std::make_unique<QThreadPool>()) {
    if (maxThreads > 0) pool_->setMaxThreadCount(maxThreads);
    // Threads are kept, never ended when idle: each new one needs a wake-up
    // descriptor, and Qt ends the process when none is left to make it.
    pool_->setExpiryTimeout(-1);
}

ThreadPoolExecutor::~ThreadPoolExecutor() { pool_->waitForDone(); }

void ThreadPoolExecutor::post(std::function<void()> job) {
    pool_->start([job = std::move(job)] {
        lowerThisThreadsPriority();
        job();
    });
}

void ThreadPoolExecutor::waitForIdle() { pool_->waitForDone(); }

}  // namespace varneth
