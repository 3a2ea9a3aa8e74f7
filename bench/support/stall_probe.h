#pragma once

#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

// What the GUI-thread benchmarks share: a probe on the event loop, a way to
// run the loop until something holds, and the process's peak memory.
namespace bench {

using Steady = std::chrono::steady_clock;

inline double since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The most memory the process has held, in MiB.
inline long peakRssMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

inline double threadCpuSeconds() {
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A 1-ms timer on the GUI thread's loop that remembers the longest gap
// between two of its firings, and the most CPU time the GUI thread spent in
// one gap: on a busy machine a gap can be the scheduler's, not our work.
class StallProbe {
public:
    // `onRestart` runs with every restart (e.g. to reset a record of slow events).
    explicit StallProbe(std::function<void()> onRestart = {}) : onRestart_(std::move(onRestart)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Steady::now();
            const double cpu = threadCpuSeconds();
            const double gap = std::chrono::duration<double>(now - last_).count();
            if (gap > longest_) {
                longest_ = gap;
                longestFrom_ = last_;
                longestTo_ = now;
            }
            longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void restart() {
        longest_ = longestCpu_ = 0;
        last_ = Steady::now();
        lastCpu_ = threadCpuSeconds();
        timer_.start();
        if (onRestart_) onRestart_();
    }
    double longestMs() const { return longest_ * 1000; }
    double longestCpuMs() const { return longestCpu_ * 1000; }
    // Where the longest gap lay on the monotonic clock, in seconds (to find it in a profile).
    std::pair<double, double> longestWindow() const {
        return {std::chrono::duration<double>(longestFrom_.time_since_epoch()).count(),
                std::chrono::duration<double>(longestTo_.time_since_epoch()).count()};
    }

private:
    std::function<void()> onRestart_;
    QTimer timer_;
    Steady::time_point last_, longestFrom_, longestTo_;
    double lastCpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
};

// Runs the loop until `done` holds.
template <class Done>
void runUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace bench
