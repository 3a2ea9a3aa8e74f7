#pragma once

#include <optional>

#include "foundation/date.h"

namespace tessik {

// The deadline arithmetic of a watcher: every change pushes one deadline a
// quiet period past the change; the deadline is never cleared, only replaced.
class DebounceScheduler {
public:
    explicit DebounceScheduler(double quietPeriod) : quietPeriod_(quietPeriod) {}

    double quietPeriod() const { return quietPeriod_; }
    const std::optional<Date>& lastFireTime() const { return lastFireTime_; }

    // Sets the deadline to `now` plus the quiet period and returns it.
    Date schedule(Date now);
    // Whether a deadline is set and `now` is not before it.
    bool shouldFire(Date now) const;

private:
    double quietPeriod_;
    std::optional<Date> lastFireTime_;
};

}  // namespace tessik
