#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace tessik::test {

// The process's descriptor table full for the life of the object, as when
// another part of a busy application holds every descriptor it may have:
// the open-file limit is lowered to the lowest free descriptor, so the next
// open of anything fails with "Too many open files" (EMFILE). Descriptors
// open already stay usable. With `spare`, that many opens still succeed
// first, as when a few are left. full() is false when the limit could not
// be set.
class FullDescriptorTable {
public:
    // The sanitizers' runtime probes memory through a pipe of its own; a full
    // table refuses it, and its checks then report faults that are not there
    // (an "invalid vptr" in whatever constructor runs next). Under them the
    // table is never filled and the tests that need it skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool possible() { return false; }
#else
    static constexpr bool possible() { return true; }
#endif

    explicit FullDescriptorTable(int spare = 0) {
        if (!possible() || ::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        // The lowest free slots are held while the limit is set, then freed.
        std::vector<int> held;
        for (int i = 0; i < spare; ++i)
            if (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0) held.push_back(fd);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree >= 0) ::close(lowestFree);
        if (lowestFree >= 0 && int(held.size()) == spare) {
            struct rlimit lowered = saved_;
            lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
            full_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        }
        for (int fd : held) ::close(fd);
    }
    ~FullDescriptorTable() {
        if (full_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    FullDescriptorTable(const FullDescriptorTable&) = delete;
    FullDescriptorTable& operator=(const FullDescriptorTable&) = delete;

    bool full() const { return full_; }

private:
    struct rlimit saved_ {};
    bool full_ = false;
};

}  // namespace tessik::test
