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
//
// Called on the GUI thread, and every call returns at once: the watcher looks
// at the realm elsewhere (production: a thread of its own), so a realm on a
// share that stopped answering never holds up the caller. What the calls tell
// is what the watcher found last.
class RealmWatcherHandle {
public:
    virtual ~RealmWatcherHandle() = default;
    // Does nothing when running. A watcher that cannot be set up (no inotify
    // left) says why in the log and is soon not running again.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Running, and the realm's folder is watched now (not waited for, and not
    // before the watcher has first found it).
    virtual bool isWatching() const = 0;
    // Called on the GUI thread each time isWatching() changes while the
    // watcher runs: the realm's folder was first found, went or came back.
    virtual void setOnPresenceChanged(std::function<void()> onPresenceChanged) = 0;
    virtual const std::string& path() const = 0;
};

// Makes watchers (production: the core watcher over inotify, each on a thread
// of its own; tests: recording fakes they settle by hand).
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
