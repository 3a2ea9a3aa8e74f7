#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/realm_watcher_factory.h"

namespace varneth {

class QtFdMonitor;
class SystemLog;

// The core's realm watcher over inotify and timerfd, dispatched by the GUI
// thread's event loop. Changes inside `ignoredPrefixes` (our data folder, the
// Trash folders) are not reported.
class InotifyRealmWatcherFactory final : public RealmWatcherFactory {
public:
    InotifyRealmWatcherFactory(std::vector<std::string> ignoredPrefixes, std::shared_ptr<SystemLog> log);
    ~InotifyRealmWatcherFactory() override;

    std::unique_ptr<RealmWatcherHandle> makeWatcher(const std::string& path,
                                                    std::optional<tessik::platform::GrantedIdentity> granted,
                                                    double quietPeriodSeconds,
                                                    std::function<void()> onSettled) override;

private:
    std::shared_ptr<QtFdMonitor> monitor_;
    std::vector<std::string> ignoredPrefixes_;
    std::shared_ptr<SystemLog> log_;
};

}  // namespace varneth
