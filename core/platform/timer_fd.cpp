#include "platform/timer_fd.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "foundation/errors.h"

namespace tessik::platform {

TimerFd::TimerFd(std::function<Date()> clock) : clock_(std::move(clock)) {
    // Boot time keeps counting through suspend, so a quiet period spent asleep still counts.
    fd_.reset(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!fd_) throw FsError::posix(errno);
}

void TimerFd::setKernelTimer(double seconds) {
    itimerspec spec{};
    if (seconds > 0) {
        // Rounded up to the next nanosecond so the kernel never wakes us before `seconds`.
        double whole = std::floor(seconds);
        auto nanos = static_cast<long>(std::ceil((seconds - whole) * 1e9));
        if (nanos >= 1000000000L) {
            whole += 1;
            nanos -= 1000000000L;
        }
        spec.it_value.tv_sec = static_cast<time_t>(whole);
        spec.it_value.tv_nsec = nanos;
    } else {
        // Already due: the smallest non-zero value (zero would disarm).
        spec.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(fd_.get(), 0, &spec, nullptr);
}

void TimerFd::arm(Date deadline) {
    deadline_ = deadline;
    setKernelTimer(deadline.timeIntervalSince(clock_()));
}

void TimerFd::disarm() {
    deadline_.reset();
    itimerspec none{};
    ::timerfd_settime(fd_.get(), 0, &none, nullptr);
    uint64_t expirations;
    // Drops an expiry that was already pending, so no stale readable follows.
    while (::read(fd_.get(), &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
}

bool TimerFd::processEvents() {
    uint64_t expirations;
    ssize_t n;
    do {
        n = ::read(fd_.get(), &expirations, sizeof expirations);
    } while (n < 0 && errno == EINTR);
    if (n != sizeof expirations || !deadline_) return false;
    double remaining = deadline_->timeIntervalSince(clock_());
    if (remaining > 0) {
        setKernelTimer(remaining);
        return false;
    }
    deadline_.reset();
    return true;
}

}  // namespace tessik::platform
