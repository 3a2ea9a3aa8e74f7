/*
 * Watches one path through an event source from the environment and calls onSettled once changes
 * stop for the scheduler's quiet period. Callbacks capture only a weak pointer to self_, which
 * holds this watcher's address, so events or timers arriving after destruction do nothing.
 */
#include "review/realm_watcher.h"

namespace tessik {

RealmWatcher::RealmWatcher(std::string path, double quietPeriod, std::function<void()> onSettled,
                           RealmWatcherEnvironment environment)
    : path_(std::move(path)),
      onSettled_(std::move(onSettled)),
      scheduler_(quietPeriod),
      environment_(std::move(environment)),
      self_(std::make_shared<RealmWatcher*>(this)) {}

RealmWatcher::~RealmWatcher() { stop(); }

void RealmWatcher::start() {
    if (isRunning_) return;
    std::weak_ptr<RealmWatcher*> weak = self_;
    auto stream = environment_.makeEventSource(
        path_,
        [weak] {
            if (auto self = weak.lock()) (*self)->handleChange();
        },
        [weak] {
            if (auto self = weak.lock()) (*self)->presenceChanged();
        });
    // A failed source leaves the watcher not running, so start can be called again.
    if (!stream) return;
    stream_ = std::move(stream);
    isRunning_ = true;
}

void RealmWatcher::stop() {
    if (!isRunning_) return;
    // Cleared first, so any callback still arriving during teardown returns early.
    isRunning_ = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    stream_.reset();
}

bool RealmWatcher::isWatching() const { return isRunning_ && stream_ && stream_->isWatching(); }

void RealmWatcher::presenceChanged() {
    if (!isRunning_ || !onPresenceChanged_) return;
    // A copy: the owner may drop this watcher from its callback.
    auto onPresenceChanged = onPresenceChanged_;
    onPresenceChanged();
}

void RealmWatcher::handleChange() {
    if (!isRunning_) return;
    Date deadline = scheduler_.schedule(environment_.now());
    // Each change replaces the pending timer with one at the newly scheduled deadline, so a burst
    // of changes ends in a single firing.
    if (timer_) timer_->invalidate();
    std::weak_ptr<RealmWatcher*> weak = self_;
    timer_ = environment_.makeTimer(deadline, [weak] {
        if (auto self = weak.lock()) (*self)->timerFired();
    });
}

void RealmWatcher::timerFired() {
    if (!isRunning_ || !scheduler_.shouldFire(environment_.now())) return;
    // A copy, called last: the owner may drop this watcher from its callback.
    auto onSettled = onSettled_;
    onSettled();
}

}  // namespace tessik
