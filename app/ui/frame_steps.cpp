#include "ui/frame_steps.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

#include "ui/animations.h"

namespace varneth::FrameSteps {

namespace {

// A frame at sixty frames a second.
constexpr int kFrameMs = 16;

// Lives as long as the application, which owns it.
class Scheduler : public QObject {
public:
    explicit Scheduler(QObject* application) : QObject(application) {
        // Armed afresh after each step rather than repeating: a repeating
        // timer catches up after a long step and fires again at once, and
        // the next step would follow without the loop ever going idle.
        // The frame is counted again once the loop has done the turn that
        // posted or ran a step (its layout and paint included) and goes idle:
        // counted from the post alone, a long turn would leave the next step
        // due at once, to run in the same stretch. A loop that never waits
        // (tests stepping it) still sees the step a frame after the post.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        timer_.setInterval(kFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { runOne(); });
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (!restartWhenIdle_) return;
                restartWhenIdle_ = false;
                timer_.start();
            });
    }

    void post(QObject* context, std::function<void()> step) {
        steps_.push_back({context, std::move(step)});
        if (!timer_.isActive()) arm();
    }

    int pending() const { return int(steps_.size()); }

private:
    struct Step {
        QPointer<QObject> context;
        std::function<void()> run;
    };

    void runOne() {
        while (!steps_.empty()) {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            if (!step.context) continue;
            step.run();
            break;
        }
        if (!steps_.empty()) arm();
    }

    void arm() {
        timer_.start();
        restartWhenIdle_ = true;
    }

    QTimer timer_;
    bool restartWhenIdle_ = false;
    std::deque<Step> steps_;
};

Scheduler& scheduler() {
    static QPointer<Scheduler> shared;
    if (!shared) shared = new Scheduler(QCoreApplication::instance());
    return *shared;
}

}  // namespace

void post(QObject* context, std::function<void()> step) {
    if (!context) return;
    if (Animations::enabled()) {
        scheduler().post(context, std::move(step));
        return;
    }
    QMetaObject::invokeMethod(
        context,
        [context, step = std::move(step)]() mutable {
            QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

int pending() { return QCoreApplication::instance() ? scheduler().pending() : 0; }

}  // namespace varneth::FrameSteps
