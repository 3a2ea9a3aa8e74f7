#pragma once

#include <functional>
#include <optional>

#include "foundation/date.h"
#include "foundation/unique_fd.h"

namespace tessik::platform {

// A one-shot deadline on a timerfd, for an event loop to watch. The deadline is
// a date of `clock`; the kernel timer only approximates it (it counts boot time,
// while the clock may be stepped), so a wake-up before the deadline re-arms for
// the rest instead of firing.
class TimerFd {
public:
    // Throws FsError when no timerfd can be made.
    explicit TimerFd(std::function<Date()> clock = Date::now);
    TimerFd(const TimerFd&) = delete;
    TimerFd& operator=(const TimerFd&) = delete;

    int fd() const { return fd_.get(); }
    // Replaces any earlier deadline. A deadline already past fires on the next readable.
    void arm(Date deadline);
    void disarm();
    const std::optional<Date>& deadline() const { return deadline_; }

    // Call when fd() is readable. True once per arm, when `clock` has reached
    // the deadline; false (re-armed) after an early wake-up or a stale readable.
    bool processEvents();

private:
    void setKernelTimer(double seconds);

    UniqueFd fd_;
    std::function<Date()> clock_;
    std::optional<Date> deadline_;
};

}  // namespace tessik::platform
