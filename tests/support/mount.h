#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessik::test {

// Mounts something inside a test folder and always unmounts it. Tests skip
// with why() where the machine does not let them mount.
class Mount {
public:
    Mount(const char* source, const std::string& target, const char* type, unsigned long flags) : target_(target) {
        mounted_ = ::mount(source, target.c_str(), type, flags, nullptr) == 0;
        error_ = errno;
    }
    // Detached, so a test that failed halfway still leaves nothing mounted.
    ~Mount() {
        if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return mounted_; }
    std::string why() const { return std::strerror(error_); }

    // Unmounts as a desktop's eject does, without detaching: fails (EBUSY)
    // while any process holds something on the volume. True when unmounted;
    // why() then tells what stopped it.
    bool eject() {
        if (!mounted_) return false;
        if (::umount2(target_.c_str(), 0) != 0) {
            error_ = errno;
            return false;
        }
        mounted_ = false;
        return true;
    }

private:
    std::string target_;
    bool mounted_ = false;
    int error_ = 0;
};

}  // namespace tessik::test
