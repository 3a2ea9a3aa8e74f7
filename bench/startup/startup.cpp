// Time from process start to the first painted main window: Varneth (the
// real start-up, single-instance check, preferences, model, look, window)
// against a bare Qt Widgets window of the same size, in the same run,
// alternating, each in a fresh process. Prints both and their ratio.
//
//   build/dev/bench/startup [ROUNDS]
//
// Runs on QT_QPA_PLATFORM (offscreen unless set) with a temporary HOME.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/varneth_app.h"

extern char** environ;

namespace {

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Notes the first paint of a window named `windowName` (any for the bare
// one), prints the time once that paint is through, and quits.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString windowName) : windowName_(std::move(windowName)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (windowName_.isEmpty() || widget->window()->objectName() == windowName_)) {
                seen_ = true;
                // Queued: runs once this paint pass (and its flush) is done.
                QTimer::singleShot(0, [] {
                    std::printf("%lld\n", static_cast<long long>(monotonicNanoseconds()));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
        }
        return false;
    }

private:
    QString windowName_;
    bool seen_ = false;
};

int runChild(const std::string& mode, int argc, char** argv) {
    QApplication application(argc, argv);
    if (mode == "bare") {
        FirstPaint probe{QString()};
        application.installEventFilter(&probe);
        QWidget window;
        window.setWindowTitle(QStringLiteral("bare"));
        window.resize(1120, 760);
        window.show();
        return QApplication::exec();
    }
    FirstPaint probe{QStringLiteral("main")};
    application.installEventFilter(&probe);
    return varneth::runVarneth(application);
}

// Starts this program as a child in `mode`; returns milliseconds from just
// before the spawn to the child's first painted window, or -1.
double measure(const std::string& self, const std::string& mode) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string childFlag = "--child";
    std::vector<char*> args = {const_cast<char*>(self.c_str()), childFlag.data(), const_cast<char*>(mode.c_str()),
                               nullptr};
    const int64_t start = monotonicNanoseconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
    return double(std::stoll(text) - start) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argc, argv);

    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char home[] = "/tmp/varneth-startup-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    const std::string runtime = std::string(home) + "/run";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    // One start of each first: the first Varneth start makes its folders.
    measure(self, "bare");
    measure(self, "varneth");
    std::vector<double> bare, varneth;
    for (int round = 0; round < rounds; ++round) {
        const double b = measure(self, "bare");
        const double v = measure(self, "varneth");
        if (b < 0 || v < 0) {
            std::fprintf(stderr, "a child failed in round %d\n", round);
            std::filesystem::remove_all(home);
            return 1;
        }
        bare.push_back(b);
        varneth.push_back(v);
    }
    std::filesystem::remove_all(home);
    const double bareMedian = median(bare), varnethMedian = median(varneth);
    std::printf("platform %s, %d rounds, 1120x760\n", getenv("QT_QPA_PLATFORM"), rounds);
    std::printf("bare Qt Widgets window: median %.1f ms (min %.1f, max %.1f)\n", bareMedian,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("Varneth main window:    median %.1f ms (min %.1f, max %.1f)\n", varnethMedian,
                *std::min_element(varneth.begin(), varneth.end()), *std::max_element(varneth.begin(), varneth.end()));
    std::printf("ratio: %.2f (budget 2.00)\n", varnethMedian / bareMedian);
    return 0;
}
