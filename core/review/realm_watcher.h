#pragma once

#include <functional>
#include <memory>
#include <string>

#include "review/debounce_scheduler.h"
#include "review/realm_watcher_environment.h"

namespace tessik {

// Watches one realm and calls `onSettled` once the realm has been quiet for a
// quiet period after a change: every batch of changes pushes the deadline out,
// and only a deadline that passes without new changes calls back. Everything,
// the callback included, runs on the owner's thread. Destroying a running
// watcher stops it. With the system environment the realm is a path: a root
// folder removed, moved away or unmounted and later back at the path (made
// again, moved in, mounted again), or not there yet when the watcher starts,
// goes on being watched, and the watcher stays running meanwhile.
class RealmWatcher final {
public:
    RealmWatcher(std::string path, double quietPeriod, std::function<void()> onSettled,
                 RealmWatcherEnvironment environment);
    ~RealmWatcher();
    RealmWatcher(const RealmWatcher&) = delete;
    RealmWatcher& operator=(const RealmWatcher&) = delete;

    // Does nothing when running. When the stream cannot be created the watcher
    // stays not running.
    void start();
    // Does nothing when not running. No callback follows, even for a timer
    // that was pending or a batch already queued.
    void stop();
    bool isRunning() const { return isRunning_; }
    // Running, and the realm's root is watched now: not while the watcher
    // waits for it to come back or to open again.
    bool isWatching() const;
    // Called, on the owner's thread, each time a running watcher sees the
    // realm's root go or come back (isWatching() changes).
    void setOnPresenceChanged(std::function<void()> onPresenceChanged) {
        onPresenceChanged_ = std::move(onPresenceChanged);
    }

    const std::string& path() const { return path_; }
    const DebounceScheduler& scheduler() const { return scheduler_; }

private:
    void handleChange();
    void presenceChanged();
    void timerFired();

    std::string path_;
    std::function<void()> onSettled_;
    std::function<void()> onPresenceChanged_;
    DebounceScheduler scheduler_;
    RealmWatcherEnvironment environment_;
    std::unique_ptr<ChangeEventSource> stream_;
    std::unique_ptr<OneShotTimer> timer_;
    bool isRunning_ = false;
    // Stream and timer functions hold the watcher weakly through this, so a
    // late call after the watcher is gone does nothing.
    std::shared_ptr<RealmWatcher*> self_;
};

}  // namespace tessik
