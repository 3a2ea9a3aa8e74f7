#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tessik::test {

// Runs `body` in a forked child that file permissions bind as they bind any
// user: the capabilities that let root pass them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) are dropped, so a folder made unreadable is unreadable
// to it. The child shares nothing with the test afterwards, so `body` reports
// through its return value (0 for success, a small number naming the step
// that failed) and must not use the test framework's assertions. Returns that
// value; cannotDrop when the capabilities could not be dropped, thrown when
// `body` threw, -1 when the child did not exit normally.
inline constexpr int cannotDrop = 125;
inline constexpr int thrown = 126;

inline int runWithoutFileOverride(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(cannotDrop);
        for (unsigned cap : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)}) {
            data[cap / 32].effective &= ~(1u << (cap % 32));
            data[cap / 32].permitted &= ~(1u << (cap % 32));
        }
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(cannotDrop);
        // Nothing may leave the child but its exit: an exception would carry
        // on with the test run in it.
        int result = -1;
        try {
            result = body();
        } catch (...) {
            result = thrown;
        }
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace tessik::test
