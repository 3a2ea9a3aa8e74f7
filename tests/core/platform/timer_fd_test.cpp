/*
 * Tests TimerFd, a timer whose fd becomes readable when its kernel timer expires. processEvents
 * then says whether the deadline has really passed by the timer's clock, and rearms when it has
 * not. An optional clock function lets a test skew that time.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include "platform/timer_fd.h"

namespace tessik::platform {
namespace {

// Polls the fd for up to the given seconds, turned into milliseconds (2 s is 2000 ms); true only
// if it became readable.
bool readableWithin(const TimerFd& timer, double seconds) {
    pollfd p{timer.fd(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

TEST(TimerFd, FiresOnceAtTheDeadline) {
    TimerFd timer;
    Date deadline = Date::now().addingTimeInterval(0.05);
    timer.arm(deadline);
    int early = 0;
    bool fired = false;
    // A readable wake that processEvents does not count as firing is tallied in early, and the
    // loop polls again for up to 2 s.
    while (!fired && readableWithin(timer, 2)) {
        fired = timer.processEvents();
        if (!fired) ++early;
    }
    ASSERT_TRUE(fired);
    EXPECT_GE(Date::now(), deadline);
    // Once fired, the deadline is cleared and the fd stays quiet.
    EXPECT_FALSE(timer.deadline());
    EXPECT_FALSE(readableWithin(timer, 0.1));
}

TEST(TimerFd, AWakeUpBeforeTheDeadlineRearmsInsteadOfFiring) {
    // The clock is stepped back after arming, so the kernel's timer comes up
    // before the clock reaches the deadline.
    double lag = 0;
    // The injected clock runs lag seconds behind. With lag set to 0.5 after a 0.05 s deadline, the
    // kernel timer wakes while this clock is still about 0.45 s short.
    TimerFd timer([&] { return Date::now().addingTimeInterval(-lag); });
    Date deadline = Date::now().addingTimeInterval(0.05);
    timer.arm(deadline);
    lag = 0.5;
    ASSERT_TRUE(readableWithin(timer, 2));
    EXPECT_FALSE(timer.processEvents());
    // A wake before the deadline keeps the same deadline rather than clearing it.
    EXPECT_EQ(timer.deadline(), deadline);
    bool fired = false;
    while (!fired && readableWithin(timer, 2)) fired = timer.processEvents();
    ASSERT_TRUE(fired);
    EXPECT_GE(Date::now().addingTimeInterval(-lag), deadline);
}

TEST(TimerFd, DisarmingDropsAnExpiryAlreadyPending) {
    TimerFd timer;
    // A deadline one second in the past makes the fd readable at once.
    timer.arm(Date::now().addingTimeInterval(-1));
    ASSERT_TRUE(readableWithin(timer, 1));
    timer.disarm();
    EXPECT_FALSE(readableWithin(timer, 0.1));
    // With nothing pending after disarm, processEvents has nothing to report.
    EXPECT_FALSE(timer.processEvents());
}

}  // namespace
}  // namespace tessik::platform
