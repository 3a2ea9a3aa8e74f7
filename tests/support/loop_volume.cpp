/*
 * Runs the command-line tools behind LoopVolume and keeps a record of what it attached and
 * mounted. runProgram spawns a program with its standard input from /dev/null and its output and
 * errors sent into pipes, and it returns the output when the program exits with 0. LoopVolume's
 * constructor makes a 16 MiB image and formats it through runProgram. attach and detach call
 * losetup and keep devices_ up to date, and mount and unmount use the system calls and keep
 * mounted_ up to date. The destructor lazily unmounts in reverse order and then detaches each
 * recorded device. Each failure overwrites why_ with its reason.
 */
#include "support/loop_volume.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// posix_spawnp is given this so the program runs with the test's environment.
extern char** environ;

namespace tessik::test {

namespace {

// The program's path where the system keeps administration tools, else its
// bare name for the search path.
std::string programPath(const std::string& name) {
    // The first executable found in these folders is used, for example "/usr/sbin/losetup" for
    // "losetup". Otherwise the bare name leaves the lookup to posix_spawnp's search path.
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Only EINTR is retried. End of file or any other error ends the loop, and the text read
        // so far is returned.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// 16 << 20 is 16,777,216 bytes.
constexpr long long imageBytes = 16ll << 20;

}  // namespace

std::optional<std::string> runProgram(const std::vector<std::string>& argv, std::string* why) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child except where the dup2 actions place them
    // on its standard output and standard error.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    // An empty argv throws std::out_of_range from at().
    const std::string program = programPath(argv.at(0));
    args.push_back(const_cast<char*>(program.c_str()));
    for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    // The parent must then close its write ends. Otherwise it would still hold a writer of each
    // pipe, and the reads below would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // Both outputs are a few lines: neither fills its pipe while the other is read.
    std::string output = readAll(out[0]);
    // A spawn failure is handled only after both pipes are drained and closed, so no descriptor is
    // left open. posix_spawnp returns its error number rather than setting errno.
    std::string errors = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    if (spawned != 0) {
        if (why) *why = argv[0] + ": " + std::strerror(spawned);
        return std::nullopt;
    }
    int status = 0;
    // The wait is retried only when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Being killed by a signal counts as a failure, just as a nonzero exit does. why then gets the
    // name and the trimmed errors, as in "losetup failed: ...".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (why) *why = argv[0] + " failed: " + trimmed(errors);
        return std::nullopt;
    }
    return output;
}

std::optional<std::string> LoopVolume::unavailable() {
    if (::geteuid() != 0) return "loop volumes need root";
    std::string why;
    // "-V" only prints a version, so success shows that the tool runs. "losetup -f" prints the
    // first free device and fails when there is none.
    if (!runProgram({"mkfs.ext4", "-V"}, &why)) return "no mkfs.ext4 (" + why + ")";
    if (!runProgram({"losetup", "-f"}, &why)) return "no free loop device (" + why + ")";
    return std::nullopt;
}

LoopVolume::LoopVolume(std::string image, bool smallInodes) : image_(std::move(image)) {
    const int fd = ::open(image_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, imageBytes) != 0) {
        why_ = image_ + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    ::close(fd);
    std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F"};
    // "-I 128" sets the inode size in bytes.
    if (smallInodes) mkfs.insert(mkfs.end(), {"-I", "128"});
    mkfs.push_back(image_);
    // made_ is true only when mkfs.ext4 ran and exited with 0.
    made_ = runProgram(mkfs, &why_).has_value();
}

LoopVolume::~LoopVolume() {
    // Reverse order unmounts a volume mounted inside another one first. MNT_DETACH lets busy
    // mounts go too.
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    // Without a why argument, a failed detach here goes unreported.
    for (const std::string& device : devices_) runProgram({"losetup", "-d", device});
}

std::optional<std::string> LoopVolume::attach(const std::string& device) {
    // An empty device asks for the first free one with "-f", and "--show" makes losetup print
    // which device it chose.
    auto shown = runProgram({"losetup", "--show", device.empty() ? std::string("-f") : device, image_}, &why_);
    if (!shown) return std::nullopt;
    const std::string attached = trimmed(*shown);
    // The device is recorded so that the destructor detaches it even if the test does not.
    devices_.push_back(attached);
    return attached;
}

bool LoopVolume::detach(const std::string& device) {
    if (!runProgram({"losetup", "-d", device}, &why_)) return false;
    // Every entry equal to the device is removed.
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    return true;
}

bool LoopVolume::mount(const std::string& device, const std::string& target) {
    // The mount uses ext4 with no flags or options, and it fails on a busy or missing target.
    if (::mount(device.c_str(), target.c_str(), "ext4", 0, nullptr) != 0) {
        why_ = "mount " + device + " at " + target + ": " + std::strerror(errno);
        return false;
    }
    mounted_.push_back(target);
    return true;
}

bool LoopVolume::unmount(const std::string& target) {
    if (::umount2(target.c_str(), 0) != 0) {
        why_ = "unmount " + target + ": " + std::strerror(errno);
        return false;
    }
    // Only a successful unmount drops the target from the list the destructor unmounts.
    mounted_.erase(std::remove(mounted_.begin(), mounted_.end(), target), mounted_.end());
    return true;
}

}  // namespace tessik::test
