#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/thread_pool_executor.h"
#include "support/full_descriptor_table.h"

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

// Polls `done` for up to ten seconds; a bound on a hang, not a speed.
bool within10s(const std::atomic<bool>& done) {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done;
}

// Run in a child of its own: exits 0 when a job posted after the pool has
// been idle for a while, with no descriptor left, ran; a small number naming
// the step that failed otherwise. Qt ends the process (its new thread finds
// no descriptor for its wake-up) when the pool made a thread anew.
[[noreturn]] void runAJobIdleAndShort() {
    ThreadPoolExecutor executor;
    std::atomic<bool> first{false}, second{false};
    executor.post([&] { first = true; });
    if (!within10s(first)) std::_Exit(2);
    // Idle, as between two patrols (waitForIdle would end the threads).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tessik::test::FullDescriptorTable table;
    if (!table.full()) std::_Exit(3);
    executor.post([&] { second = true; });
    std::_Exit(within10s(second) ? 0 : 4);
}

// A shortage of descriptors that lasts must end nothing: a thread the pool
// made stays, so work posted while no descriptor is left still runs.
TEST(ThreadPoolExecutor, WorkPostedWhileNoDescriptorIsLeftRunsOnAThreadItKept) {
    if (!tessik::test::FullDescriptorTable::possible())
        GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAJobIdleAndShort(), ::testing::ExitedWithCode(0), "");
}

// Run in a child of its own, as above: exits 0 when a job queued behind one
// that runs past the stall time, while no descriptor is left, ran once that
// one ended; Qt ends the process if the pool made a thread beside it then.
[[noreturn]] void runAJobQueuedBehindALongOneWhileShort() {
    ThreadPoolExecutor executor(1);
    std::atomic<bool> first{false}, queued{false};
    executor.post([&] { first = true; });
    if (!within10s(first)) std::_Exit(2);
    tessik::test::FullDescriptorTable table;
    if (!table.full()) std::_Exit(3);
    // Long enough for the pool to take it for stalled, as a patrol of a big realm is.
    executor.post([] { std::this_thread::sleep_for(std::chrono::duration<double>(3 * ThreadPoolExecutor::stallSeconds)); });
    executor.post([&] { queued = true; });
    std::_Exit(within10s(queued) ? 0 : 4);
}

// A job that runs long while no descriptor is left must not end the
// application: the pool then lets no thread start beside it, and the work
// queued behind it runs on the thread it kept once that job ends.
TEST(ThreadPoolExecutor, AJobRunningLongWhileNoDescriptorIsLeftEndsNothing) {
    if (!tessik::test::FullDescriptorTable::possible())
        GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAJobQueuedBehindALongOneWhileShort(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varneth::test
