/*
 * Mounts an ext4 image through FUSE for tests and controls whether its server answers.
 * unavailable() checks the preconditions. The constructor makes and formats the image, forks
 * fuse2fs in the foreground, and polls the mount point's device number until it changes; only then
 * does it record the daemon's pid, which turns mounted() true. stop() and resume() send SIGSTOP
 * and SIGCONT, and the atomic stopped_ flag guards both so that each signal is sent once.
 * ShareWatchdog runs a thread that waits on a condition variable up to its bound and resumes the
 * share if end() has not come by then.
 */
#include "support/fuse_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/loop_volume.h"

namespace tessik::test {

namespace {

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

// The device number of the folder, or 0.
dev_t deviceOf(const std::string& path) {
    struct stat st {};
    // A folder that cannot be stat'ed reads as 0.
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

std::optional<std::string> FuseShare::unavailable() {
    if (::geteuid() != 0) return "mounting a FUSE share needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "there is no /dev/fuse here";
    if (!executable("/usr/bin/fuse2fs") && !executable("/usr/sbin/fuse2fs") && !executable("/sbin/fuse2fs"))
        return "fuse2fs is not installed";
    if (!executable("/sbin/mkfs.ext4") && !executable("/usr/sbin/mkfs.ext4")) return "mkfs.ext4 is not installed";
    return std::nullopt;
}

FuseShare::FuseShare(std::string image, std::string mountPoint)
    : image_(std::move(image)), mountPoint_(std::move(mountPoint)) {
    {
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Truncating to 16ll << 20 = 16,777,216 bytes gives the image its length without writing
        // any data.
        if (fd < 0 || ::ftruncate(fd, 16ll << 20) != 0) {
            why_ = std::string("could not make the image: ") + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return;
        }
        ::close(fd);
    }
    // runProgram has already written the reason into why_, and daemon_ stays 0, so mounted() is
    // false.
    if (!runProgram({"mkfs.ext4", "-q", "-F", image_}, &why_)) return;
    // Mounting gives the mount point the FUSE file system's device number, so a change from this
    // value is how the loop below sees that the mount is done.
    const dev_t before = deviceOf(mountPoint_);
    // In the foreground (-f), so the daemon is our child and its pid is known.
    const pid_t child = ::fork();
    if (child < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    // In the child, output goes to /dev/null so the daemon's messages do not mix with the test's.
    // _exit on a failed exec runs none of the parent's exit handlers in the child.
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execlp("fuse2fs", "fuse2fs", image_.c_str(), mountPoint_.c_str(), "-f", "-o",
                 "fakeroot,attr_timeout=0,entry_timeout=0,negative_timeout=0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The loop tries 500 times, 10 ms apart, which gives the 5 s in the message below.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        // A child that has already ended never mounted anything, and it is reaped here.
        if (::waitpid(child, &status, WNOHANG) == child) {
            why_ = "fuse2fs ended before it mounted the share";
            return;
        }
        if (deviceOf(mountPoint_) != before) {
            daemon_ = child;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    why_ = "fuse2fs did not mount the share within 5 s";
}

FuseShare::~FuseShare() {
    // When the mount never succeeded there is nothing to undo.
    if (daemon_ <= 0) return;
    // A frozen daemon would not answer the unmount, and SIGTERM would only wait until the process
    // continues, so the share is resumed first.
    resume();
    // Detached: a caller still inside the share lets go once it is answered.
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    ::kill(daemon_, SIGTERM);
    int status = 0;
    // The daemon gets 300 × 10 ms = 3 s to exit after SIGTERM, and then it is killed and reaped.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, &status, 0);
}

void FuseShare::stop() {
    // The flag is set only when the signal was delivered, so a second stop() does nothing.
    if (daemon_ > 0 && !stopped_ && ::kill(daemon_, SIGSTOP) == 0) stopped_ = true;
}

void FuseShare::resume() {
    // exchange clears the flag and returns its old value in one step, so when the watchdog and the
    // test resume at the same time, only one SIGCONT is sent.
    if (daemon_ > 0 && stopped_.exchange(false)) ::kill(daemon_, SIGCONT);
}

ShareWatchdog::ShareWatchdog(FuseShare& share, std::chrono::seconds bound)
    : thread_([this, &share, bound] {
          std::unique_lock lock(mutex_);
          // With the predicate, wait_for returns false only when the bound passed while done_ was
          // still false, so spurious wakeups cannot resume the share.
          if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
              hadTo_ = true;
              share.resume();
          }
      }) {}

bool ShareWatchdog::end() {
    {
        std::lock_guard lock(mutex_);
        // Setting done_ under the mutex means the waiting thread cannot miss it between checking
        // the predicate and going to sleep.
        done_ = true;
    }
    ended_.notify_all();
    // A second end(), such as the destructor's after an explicit call, joins nothing and returns
    // the same answer.
    if (thread_.joinable()) thread_.join();
    return hadTo_;
}

}  // namespace tessik::test
