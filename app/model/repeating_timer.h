#pragma once

#include <functional>
#include <memory>

namespace varneth {

// A running repeating timer; it stops when the object is destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual double intervalSeconds() const = 0;
};

// Starts repeating timers on the GUI thread's event loop. The first firing
// comes one interval after the start; `onFire` runs on the GUI thread.
class RepeatingTimerFactory {
public:
    virtual ~RepeatingTimerFactory() = default;
    virtual std::unique_ptr<RepeatingTimer> startRepeating(double intervalSeconds, std::function<void()> onFire) = 0;
};

}  // namespace varneth
