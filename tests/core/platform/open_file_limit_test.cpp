#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/open_file_limit.h"

namespace tessik::platform {
namespace {

// The limits a start meets, each set in a forked child (a hard limit lowered
// cannot be raised again): afterwards the soft limit is the hard one, and the
// hard one is as it was.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
    struct rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t hard = own.rlim_max;
    ASSERT_GT(hard, 64u) << "the hard limit here is too low to lower the soft one below it";
    struct Case {
        const char* what;
        rlim_t soft, hard;
    } cases[] = {
        {"a session's low soft limit", 64, hard},
        {"a lowered hard limit", 32, std::min<rlim_t>(hard, 128)},
        {"already at the hard limit", hard, hard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit start{c.soft, c.hard};
            if (::setrlimit(RLIMIT_NOFILE, &start) != 0) ::_exit(1);
            if (!raiseOpenFileLimit()) ::_exit(2);
            struct rlimit after {};
            if (::getrlimit(RLIMIT_NOFILE, &after) != 0) ::_exit(3);
            if (after.rlim_max != c.hard) ::_exit(4);
            ::_exit(after.rlim_cur == c.hard ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed at step " << WEXITSTATUS(status);
    }
}

}  // namespace
}  // namespace tessik::platform
