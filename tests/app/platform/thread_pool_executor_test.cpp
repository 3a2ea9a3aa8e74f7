#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/thread_pool_executor.h"

namespace varneth::test {
namespace {

int niceOf(pid_t thread) {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
    EXPECT_EQ(errno, 0);
    return nice;
}

// A patrol busy on every core must leave the GUI thread its share: the pool's
// threads, and the threads they start, run at a lower priority.
TEST(ThreadPoolExecutor, JobsAndTheThreadsTheyStartRunBelowTheCallersPriority) {
    const int callerNice = niceOf(::gettid());
    ThreadPoolExecutor executor;
    std::atomic<int> jobNice{-100};
    std::atomic<int> helperNice{-100};
    executor.post([&] {
        jobNice = niceOf(::gettid());
        std::thread helper([&] { helperNice = niceOf(::gettid()); });
        helper.join();
    });
    executor.waitForIdle();
    const int expected = std::min(19, callerNice + ThreadPoolExecutor::backgroundNiceIncrement);
    EXPECT_EQ(jobNice, expected);
    EXPECT_EQ(helperNice, expected);
    EXPECT_EQ(niceOf(::gettid()), callerNice);
}

}  // namespace
}  // namespace varneth::test
