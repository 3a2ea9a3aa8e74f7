/*
 * An event loop built on an eventfd. post() queues a job under the mutex, and quit() sets a flag;
 * both then write to the eventfd so that a blocked poll returns. Each pass of run() rebuilds the
 * poll set from handlers_, drains the eventfd's counter, and swaps out all queued jobs to run
 * them. It then calls the handlers whose descriptors reported readable, error or hang-up.
 * quitting_ is checked before every job and handler, so quit() takes effect between callbacks.
 */
#include "platform/poll_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "foundation/errors.h"

namespace tessik::platform {

PollLoop::PollLoop() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!wakeFd_) throw FsError::posix(errno);
}

PollLoop::~PollLoop() = default;

void PollLoop::add(int fd, std::function<void()> onReadable) {
    handlers_[fd] = std::make_shared<std::function<void()>>(std::move(onReadable));
}

void PollLoop::remove(int fd) { handlers_.erase(fd); }

void PollLoop::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake();
}

void PollLoop::quit() {
    quitting_ = true;
    wake();
}

void PollLoop::wake() {
    const uint64_t one = 1;
    // Only a counter at its limit refuses, and that one wakes the loop already.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollLoop::run() {
    std::vector<pollfd> fds;
    std::vector<std::function<void()>> jobs;
    while (!quitting_) {
        fds.clear();
        // The wake descriptor always sits at index 0, which is why the handler scan below starts
        // at 1.
        fds.push_back({wakeFd_.get(), POLLIN, 0});
        for (const auto& [fd, handler] : handlers_) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // interrupted
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // One read resets the counter to zero, so any number of posts since the last pass cost
            // a single wake-up, and the next poll blocks again.
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_.get(), &count, sizeof count);
        }
        {
            std::lock_guard lock(mutex_);
            // Jobs posted while these run land in the emptied jobs_ and wake the next pass.
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) {
            if (quitting_) return;
            job();
        }
        jobs.clear();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            if (quitting_) return;
            // A handler run before may have removed this one.
            auto found = handlers_.find(fds[i].fd);
            if (found == handlers_.end()) continue;
            // Copying the shared pointer keeps the function alive even if it erases its own entry.
            auto handler = found->second;
            (*handler)();
        }
    }
}

}  // namespace tessik::platform
