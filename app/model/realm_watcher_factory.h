#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/realm_root.h"

namespace varneth {

// A watcher of one stand-guard realm: after a change, once the realm has been
// quiet for the quiet period, it calls back on the GUI thread. A running
// watcher waits for a realm whose folder is away (not mounted yet, unreadable,
// replaced) and watches it again once it is back. Destroying it stops it; no
// callback follows a stop.
class RealmWatcherHandle {
public:
    virtual ~RealmWatcherHandle() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Running, and the realm's folder is watched now (not waited for).
    virtual bool isWatching() const = 0;
    // Called on the GUI thread each time the running watcher sees the realm's
    // folder go or come back.
    virtual void setOnPresenceChanged(std::function<void()> onPresenceChanged) = 0;
    virtual const std::string& path() const = 0;
};

// Makes watchers (production: the core watcher over inotify, dispatched by the
// GUI thread's event loop; tests: recording fakes they settle by hand).
class RealmWatcherFactory {
public:
    virtual ~RealmWatcherFactory() = default;
    // `granted`: the folder the grant recorded; only it is watched at the path.
    virtual std::unique_ptr<RealmWatcherHandle> makeWatcher(const std::string& path,
                                                            std::optional<tessik::platform::GrantedIdentity> granted,
                                                            double quietPeriodSeconds,
                                                            std::function<void()> onSettled) = 0;
};

}  // namespace varneth
