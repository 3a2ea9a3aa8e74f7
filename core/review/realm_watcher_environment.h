#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/date.h"
#include "platform/realm_root.h"

namespace tessik {

namespace platform {
class FdMonitor;
}

// A running stream of change notifications for one folder tree: one call of
// its batch function per batch of changes, and one of its presence function
// each time the tree's root goes or comes back, on the owner's thread, from
// its creation until it is destroyed.
class ChangeEventSource {
public:
    virtual ~ChangeEventSource() = default;
    // Whether the root is watched now; false while the stream waits for it to
    // come back or to open again.
    virtual bool isWatching() const { return true; }
};

// A pending one-shot timer: calls its function once, on the owner's thread, at
// or after its fire date, unless invalidated (or destroyed) first.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void invalidate() = 0;
};

// What a RealmWatcher needs of the system: the clock, an event stream and
// one-shot timers. Tests pass fakes; the application passes system().
struct RealmWatcherEnvironment {
    using LogFunction = std::function<void(const std::string&)>;

    std::function<Date()> now;
    // Nothing when the stream cannot be created.
    std::function<std::unique_ptr<ChangeEventSource>(const std::string& path, std::function<void()> onBatch,
                                                     std::function<void()> onPresence)>
        makeEventSource;
    // Nothing when no timer can be made. A watcher keeps one timer at a time:
    // the system's timers share one descriptor, made with the environment, so
    // a new one replaces the one pending and needs no descriptor of its own.
    std::function<std::unique_ptr<OneShotTimer>(Date fireDate, std::function<void()> onFire)> makeTimer;

    // The wall clock, an inotify tree watcher and timerfd timers, all
    // dispatched by `monitor`, which must outlive every watcher made with it.
    // Changes inside `ignoredPrefixes` (the application's data folder, the
    // Trash folders) are not reported; `log` receives the watch-limit line and
    // why a stream could not be started. With `granted`, only that folder is
    // watched at the path (see InotifyTreeWatcher::Options::granted). A root
    // missing at the start is waited for: only a failure to set up inotify
    // itself leaves the stream uncreated.
    static RealmWatcherEnvironment system(platform::FdMonitor& monitor, std::vector<std::string> ignoredPrefixes,
                                          LogFunction log,
                                          std::optional<platform::GrantedIdentity> granted = std::nullopt);
};

}  // namespace tessik
