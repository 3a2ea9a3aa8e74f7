/*
 * A QTimer is started when the wrapper is built and calls onFire on every timeout until the
 * wrapper is destroyed; the factory only builds the wrapper.
 */
#include "platform/qt_repeating_timer.h"

#include <cmath>

#include <QTimer>

namespace varneth {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(double intervalSeconds, std::function<void()> onFire) : interval_(intervalSeconds) {
        timer_.setTimerType(Qt::CoarseTimer);
        // Seconds are rounded to whole milliseconds, so 0.0004 s gives 0 ms, while
        // intervalSeconds() still reports the unrounded value.
        timer_.setInterval(static_cast<int>(std::lround(intervalSeconds * 1000.0)));
        QObject::connect(&timer_, &QTimer::timeout, std::move(onFire));
        timer_.start();
    }
    double intervalSeconds() const override { return interval_; }

private:
    double interval_;
    QTimer timer_;
};

}  // namespace

std::unique_ptr<RepeatingTimer> QtRepeatingTimerFactory::startRepeating(double intervalSeconds,
                                                                        std::function<void()> onFire) {
    return std::make_unique<QtRepeatingTimer>(intervalSeconds, std::move(onFire));
}

}  // namespace varneth
