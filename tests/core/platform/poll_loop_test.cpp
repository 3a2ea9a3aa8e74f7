#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/poll_loop.h"

namespace tessik::platform {
namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int readEnd() const { return fds[0]; }
    void put() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    int fds[2] = {-1, -1};
};

TEST(PollLoop, RunsJobsFromAnyThreadInOrderAndHandlersOnItsOwnThread) {
    PollLoop loop;
    std::thread::id loopThread;
    std::vector<int> jobs;
    std::vector<std::thread::id> ranOn;
    std::thread runner([&] {
        loopThread = std::this_thread::get_id();
        loop.run();
    });
    Pipe pipe;
    std::promise<void> read;
    loop.post([&] {
        loop.add(pipe.readEnd(), [&] {
            char byte;
            EXPECT_EQ(::read(pipe.readEnd(), &byte, 1), 1);
            ranOn.push_back(std::this_thread::get_id());
            // Its own registration, while it runs.
            loop.remove(pipe.readEnd());
            read.set_value();
        });
    });
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                jobs.push_back(i);
                ranOn.push_back(std::this_thread::get_id());
            });
    });
    poster.join();
    pipe.put();
    read.get_future().wait();
    loop.quit();
    runner.join();

    ASSERT_EQ(jobs.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(jobs[i], i);
    ASSERT_EQ(ranOn.size(), 101u);
    for (const auto& id : ranOn) EXPECT_EQ(id, loopThread);
}

// A loop stuck in a handler (a call into a share that stopped answering) is
// told to end without waiting for it, and ends once that call returns,
// running nothing posted meanwhile.
TEST(PollLoop, AQuitWhileAHandlerIsStuckEndsTheLoopOnceTheHandlerReturns) {
    PollLoop loop;
    Pipe wake, release;
    std::promise<void> stuck;
    std::atomic<bool> laterJobRan{false};
    loop.post([&] {
        loop.add(wake.readEnd(), [&] {
            stuck.set_value();
            char byte;
            // Blocks until the test lets it go.
            EXPECT_EQ(::read(release.readEnd(), &byte, 1), 1);
        });
    });
    std::thread runner([&] { loop.run(); });
    wake.put();
    stuck.get_future().wait();

    loop.post([&] { laterJobRan = true; });
    loop.quit();
    release.put();
    runner.join();
    EXPECT_FALSE(laterJobRan);
}

}  // namespace
}  // namespace tessik::platform
