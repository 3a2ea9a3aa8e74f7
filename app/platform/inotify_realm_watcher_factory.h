#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/realm_watcher_factory.h"

namespace tessik {
class OwnerQueue;
}

namespace varneth {

class SystemLog;

// The core's realm watcher over inotify and timerfd, each on a thread of its
// own with its own event loop, so a realm on a share whose server stopped
// answering holds up its own watcher alone, never the GUI thread or another
// realm's. The handle's calls only post to that thread and read what it last
// told; its callbacks come back through `mainQueue`, the GUI thread's queue.
// Changes inside `ignoredPrefixes` (our data folder, the Trash folders) are
// not reported.
class InotifyRealmWatcherFactory final : public RealmWatcherFactory {
public:
    InotifyRealmWatcherFactory(std::vector<std::string> ignoredPrefixes, std::shared_ptr<SystemLog> log,
                               std::shared_ptr<tessik::OwnerQueue> mainQueue);
    ~InotifyRealmWatcherFactory() override;

    std::unique_ptr<RealmWatcherHandle> makeWatcher(const std::string& path,
                                                    std::optional<tessik::platform::GrantedIdentity> granted,
                                                    double quietPeriodSeconds,
                                                    std::function<void()> onSettled) override;

private:
    std::vector<std::string> ignoredPrefixes_;
    std::shared_ptr<SystemLog> log_;
    std::shared_ptr<tessik::OwnerQueue> mainQueue_;
};

}  // namespace varneth
