#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/stall_probe.h"

// The GUI thread's frames as its event loop runs them: a turn of work starts
// with the first event delivered after the loop waited and ends when the loop
// is about to wait again (unless the thread did not sleep before the next
// event: the loop only looked for more work). Under a TimedApplication a turn
// also ends as a window has painted: a new picture is on screen, and a loop
// kept busy by results streaming in paints one frame after another without
// ever waiting between them. Each turn is timed on the
// wall clock and in the thread's own CPU time, which a busy machine affects
// far less. A turn that painted is a frame; a turn that did not still delays
// the next frame, so the dearest turn of either kind is reported.
namespace bench {

constexpr double kFrameMs = 16.0;

struct Turn {
    double wallMs = 0;
    double cpuMs = 0;
    bool painted = false;
    // Times the thread waited inside the turn, and times the machine took the
    // processor from it: a wall time far over the CPU time is one or the other.
    long waits = 0;
    long preempted = 0;
    // The dearest events the loop delivered in the turn, as "receiver: type  ms".
    std::vector<std::pair<double, std::string>> dearestEvents;
};

// An application that times each event the loop delivers (not the events sent
// from inside another), so a frame over budget can say what it was spent on.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    // Told of each event that took a millisecond or more.
    std::function<void(double wallMs, const std::string& receiver, int type)> onEvent;
    // Told when a window has painted (and handed its picture on).
    std::function<void()> onPainted;

    bool notify(QObject* receiver, QEvent* event) override {
        if ((!onEvent && !onPainted) || depth_ > 0) return QApplication::notify(receiver, event);
        // The receiver may be gone after delivery: its class is taken before.
        const char* className = receiver->metaObject()->className();
        const QPointer<QObject> alive(receiver);
        const int type = int(event->type());
        const auto start = Steady::now();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        if (ms >= 1 && onEvent) {
            std::string name = className;
            for (const QObject* named = alive.data(); named; named = named->parent())
                if (!named->objectName().isEmpty()) {
                    name += (named == alive ? " " : " in ") + named->objectName().toStdString();
                    break;
                }
            onEvent(ms, name, type);
        }
        if (type == QEvent::UpdateRequest && onPainted) onPainted();
        return handled;
    }

private:
    int depth_ = 0;
};

// The GUI thread's context switches so far: {voluntary, involuntary}.
inline std::pair<long, long> threadSwitches() {
    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

struct FrameSummary {
    int frames = 0;
    double dearestWallMs = 0, dearestCpuMs = 0;
    double p95WallMs = 0, p95CpuMs = 0;
    double overWallShare = 0, overCpuShare = 0;
    // Of the turn dearest on the wall clock.
    long dearestWaits = 0, dearestPreempted = 0;
    std::vector<std::pair<double, std::string>> dearestEvents;
};

// The share of `values` over the frame and their 95th percentile.
inline double percentile95(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(double(values.size()) * 0.95));
    return values[at];
}

inline FrameSummary summarize(const std::vector<Turn>& turns) {
    FrameSummary s;
    std::vector<double> wall, cpu;
    int overWall = 0, overCpu = 0;
    for (const Turn& turn : turns) {
        if (turn.wallMs > s.dearestWallMs) {
            s.dearestWaits = turn.waits;
            s.dearestPreempted = turn.preempted;
            s.dearestEvents = turn.dearestEvents;
        }
        s.dearestWallMs = std::max(s.dearestWallMs, turn.wallMs);
        s.dearestCpuMs = std::max(s.dearestCpuMs, turn.cpuMs);
        // A turn over the frame counts against the share whether it painted or not.
        if (!turn.painted && turn.wallMs <= kFrameMs && turn.cpuMs <= kFrameMs) continue;
        ++s.frames;
        wall.push_back(turn.wallMs);
        cpu.push_back(turn.cpuMs);
        if (turn.wallMs > kFrameMs) ++overWall;
        if (turn.cpuMs > kFrameMs) ++overCpu;
    }
    s.p95WallMs = percentile95(wall);
    s.p95CpuMs = percentile95(cpu);
    if (s.frames > 0) {
        s.overWallShare = double(overWall) / s.frames;
        s.overCpuShare = double(overCpu) / s.frames;
    }
    return s;
}

class FrameMeter final : public QObject {
public:
    FrameMeter() {
        QCoreApplication::instance()->installEventFilter(this);
        auto* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!busy_) return;
            busy_ = false;
            endWall_ = Steady::now();
            endCpu_ = threadCpuSeconds();
            endSwitches_ = threadSwitches();
        });
        if (auto* timed = dynamic_cast<TimedApplication*>(QCoreApplication::instance())) {
            timed->onEvent = [this](double ms, const std::string& receiver, int type) {
                if (recording_ && open_) events_.emplace_back(ms, receiver + ": event " + std::to_string(type));
            };
            // A new picture on screen ends the frame, even when more work
            // follows without the loop ever waiting (results streaming in).
            timed->onPainted = [this] {
                if (!recording_ || !open_) return;
                close();
                afterPaint_ = true;
            };
        }
    }

    void start() {
        turns_.clear();
        open_ = false;
        busy_ = false;
        afterPaint_ = false;
        recording_ = true;
    }
    // The turns since start, the last one closed.
    std::vector<Turn> stop() {
        recording_ = false;
        close();
        return turns_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!recording_) return false;
        if (!busy_ || afterPaint_) {
            // Unless the thread slept since, the loop only looked for more work: the same turn.
            if (!open_ || afterPaint_ || threadSwitches().first != endSwitches_.first) {
                // The last turn ended when the loop was about to wait, not now:
                // the sleep between two turns is no one's work.
                close();
                open_ = true;
                startWall_ = Steady::now();
                startCpu_ = threadCpuSeconds();
                startSwitches_ = threadSwitches();
                painted_ = false;
                events_.clear();
            }
            busy_ = true;
            afterPaint_ = false;
        }
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    void close() {
        if (!open_) return;
        open_ = false;
        if (busy_) {
            endWall_ = Steady::now();
            endCpu_ = threadCpuSeconds();
            endSwitches_ = threadSwitches();
        }
        std::sort(events_.begin(), events_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (events_.size() > 4) events_.resize(4);
        turns_.push_back({std::chrono::duration<double, std::milli>(endWall_ - startWall_).count(),
                          (endCpu_ - startCpu_) * 1000, painted_, endSwitches_.first - startSwitches_.first,
                          endSwitches_.second - startSwitches_.second, std::move(events_)});
        events_.clear();
    }

    bool recording_ = false;
    bool afterPaint_ = false;
    bool busy_ = false;
    bool open_ = false;
    bool painted_ = false;
    Steady::time_point startWall_, endWall_;
    double startCpu_ = 0, endCpu_ = 0;
    std::pair<long, long> startSwitches_, endSwitches_;
    std::vector<Turn> turns_;
    std::vector<std::pair<double, std::string>> events_;
};

// Runs the event loop, letting it wait for events as the application's does
// (runUntil never lets it wait), until `done` holds; checked every 50 ms.
template <class Done>
void waitUntil(Done done) {
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start();
    loop.exec();
}

inline void printFrames(const char* name, const FrameSummary& s) {
    std::printf("%-30s %5d frames  dearest %6.1f ms wall %6.1f ms CPU  p95 %6.1f ms wall %6.1f ms CPU  "
                "over 16 ms: %5.1f%% wall %5.1f%% CPU\n",
                name, s.frames, s.dearestWallMs, s.dearestCpuMs, s.p95WallMs, s.p95CpuMs, s.overWallShare * 100,
                s.overCpuShare * 100);
    if (s.dearestWaits + s.dearestPreempted > 0)
        std::printf("  dearest turn: the GUI thread waited %ld times and was preempted %ld times in it\n",
                    s.dearestWaits, s.dearestPreempted);
    for (const auto& [ms, what] : s.dearestEvents) std::printf("    %6.1f ms  %s\n", ms, what.c_str());
    std::fflush(stdout);
}

}  // namespace bench
