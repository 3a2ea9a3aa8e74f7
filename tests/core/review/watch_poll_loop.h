#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "platform/fd_monitor.h"

namespace tessik::test {

// The smallest event loop: poll() over the registered descriptors, handlers
// called on the test's thread. A handler may remove registrations while it runs.
class PollLoop : public platform::FdMonitor {
public:
    void add(int fd, std::function<void()> onReadable) override { handlers_[fd] = std::move(onReadable); }
    void remove(int fd) override { handlers_.erase(fd); }
    size_t registrations() const { return handlers_.size(); }

    // Dispatches until nothing is readable any more (or `seconds` have passed).
    void runUntilIdle(double seconds = 60) {
        bool idle = false;
        runUntil(
            [&] {
                std::vector<pollfd> fds;
                for (auto& [fd, handler] : handlers_) fds.push_back({fd, POLLIN, 0});
                idle = ::poll(fds.data(), fds.size(), 0) == 0;
                return idle;
            },
            seconds);
    }

    // Dispatches until `seconds` have passed.
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    // Dispatches until `done()` holds or `seconds` have passed; returns done().
    bool runUntil(const std::function<bool()>& done, double seconds) {
        using Clock = std::chrono::steady_clock;
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            std::vector<pollfd> fds;
            for (auto& [fd, handler] : handlers_) fds.push_back({fd, POLLIN, 0});
            int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left) + 1);
            if (ready <= 0) continue;
            for (auto& p : fds) {
                if (!(p.revents & (POLLIN | POLLERR | POLLHUP))) continue;
                auto it = handlers_.find(p.fd);
                if (it == handlers_.end()) continue;
                auto handler = it->second;
                handler();
            }
        }
        return done();
    }

private:
    std::map<int, std::function<void()>> handlers_;
};

}  // namespace tessik::test
