#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/services.h"
#include "platform/quit_deadline.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "support/app/fake_platform.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

constexpr const char* driverEnv = "VARNETH_QUIT_DRIVER";

// The real model over the real thread pool, one of whose workers is stuck
// opening a named pipe nobody writes to: the model's teardown waits for it.
// Run only as the child of the tests below.
TEST(QuitDeadlineDriver, Run) {
    const char* mode = std::getenv(driverEnv);
    if (!mode) GTEST_SKIP() << "runs as a child process only";
    const std::string fifo = std::getenv("VARNETH_QUIT_FIFO");
    QuitDeadline::install(*QCoreApplication::instance());
    Platform platform = Platform::system();
    auto preferences = std::make_shared<MemoryPreferencesStore>();
    {
        // In the parent's folder: the quit ends this process without running
        // destructors, so a folder of its own would be left behind.
        const std::string support = std::filesystem::path(fifo).parent_path() / "support";
        ASSERT_EQ(::mkdir(support.c_str(), 0700), 0);
        Services services;
        services.grantStore = std::make_shared<tessik::GrantStore>(tessik::FileUrl::fromPath(support + "/grants.json"));
        services.realmIdentityStore.emplace(tessik::FileUrl::fromPath(support));
        AppModel model(std::move(services), preferences, platform);
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        platform.executor->post([fifo, started] {
            const char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(started[1], &byte, 1);
            const int fd = ::open(fifo.c_str(), O_RDONLY);  // never returns
            if (fd >= 0) ::close(fd);
        });
        char byte;
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        std::printf("ready\n");
        std::fflush(stdout);
        // The tray's Quit, Ctrl+Q and closing the last window all end the loop.
        if (std::string(mode) == "quit") QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
    }
    std::_Exit(0);  // reached only if nothing was stuck
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child startDriver(const std::string& mode, const std::string& fifo) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::setenv(driverEnv, mode.c_str(), 1);
        ::setenv("VARNETH_QUIT_FIFO", fifo.c_str(), 1);
        ::execl("/proc/self/exe", "driver", "--gtest_filter=QuitDeadlineDriver.Run", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

bool readUntilReady(int fd) {
    std::string seen;
    char buffer[256];
    while (seen.find("ready\n") == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Waits up to `limit`; kills the child when it is still there.
std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST(QuitDeadline, AWorkerStuckOnAPipeDoesNotKeepTheProcessAlive) {
    for (const std::string mode : {"signal", "quit"}) {
        SCOPED_TRACE(mode);
        tessik::test::TempDir dir;
        const std::string fifo = dir / "stuck.pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Child child = startDriver(mode, fifo);
        ASSERT_TRUE(readUntilReady(child.out));
        if (mode == "signal") ::kill(child.pid, SIGTERM);
        const auto status = waitFor(child.pid, std::chrono::seconds(5));
        ::close(child.out);
        ASSERT_TRUE(status) << "still running 5 s after the quit";
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

}  // namespace
}  // namespace varneth::test
