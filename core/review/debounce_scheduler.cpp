/*
 * Keeps one deadline: schedule overwrites it, and shouldFire is false until one is set, then true
 * from that moment on.
 */
#include "review/debounce_scheduler.h"

namespace tessik {

Date DebounceScheduler::schedule(Date now) {
    lastFireTime_ = now.addingTimeInterval(quietPeriod_);
    return *lastFireTime_;
}

bool DebounceScheduler::shouldFire(Date now) const { return lastFireTime_ && !(now < *lastFireTime_); }

}  // namespace tessik
