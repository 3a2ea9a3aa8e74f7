#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/unique_fd.h"
#include "platform/fd_monitor.h"

namespace tessik::platform {

// An event loop for a thread of its own: run() calls back, on the thread that
// runs it, whenever a registered descriptor is readable, and runs the jobs
// posted to it, in the order they were posted. add() and remove() belong to
// that thread (its jobs and handlers). post() and quit() may be called from
// any thread and never wait for the loop: one stuck in a handler (a call into
// a share whose server stopped answering) takes them once that call returns.
class PollLoop final : public FdMonitor {
public:
    // Throws FsError when its wake-up descriptor cannot be made.
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    void add(int fd, std::function<void()> onReadable) override;
    void remove(int fd) override;

    void post(std::function<void()> job);
    // run() returns as soon as the job or handler running now (if any)
    // returns; jobs not started by then never run.
    void quit();
    // Dispatches on the calling thread until quit().
    void run();

private:
    void wake();

    UniqueFd wakeFd_;
    std::atomic<bool> quitting_{false};
    std::mutex mutex_;  // guards jobs_ alone, for a push or a swap
    std::vector<std::function<void()>> jobs_;
    // Shared, so a handler that removes itself finishes its run.
    std::map<int, std::shared_ptr<std::function<void()>>> handlers_;
};

}  // namespace tessik::platform
