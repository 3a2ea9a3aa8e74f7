#include "platform/inotify_realm_watcher_factory.h"

#include "model/system_log.h"
#include "platform/qt_fd_monitor.h"
#include "review/realm_watcher.h"

namespace varneth {

namespace {

class CoreWatcher final : public RealmWatcherHandle {
public:
    CoreWatcher(std::shared_ptr<QtFdMonitor> monitor, std::unique_ptr<tessik::RealmWatcher> watcher)
        : monitor_(std::move(monitor)), watcher_(std::move(watcher)) {}
    void start() override { watcher_->start(); }
    void stop() override { watcher_->stop(); }
    bool isRunning() const override { return watcher_->isRunning(); }
    bool isWatching() const override { return watcher_->isWatching(); }
    void setOnPresenceChanged(std::function<void()> onPresenceChanged) override {
        watcher_->setOnPresenceChanged(std::move(onPresenceChanged));
    }
    const std::string& path() const override { return watcher_->path(); }

private:
    // Declared first so the monitor outlives the watcher's descriptors.
    std::shared_ptr<QtFdMonitor> monitor_;
    std::unique_ptr<tessik::RealmWatcher> watcher_;
};

}  // namespace

InotifyRealmWatcherFactory::InotifyRealmWatcherFactory(std::vector<std::string> ignoredPrefixes,
                                                       std::shared_ptr<SystemLog> log)
    : monitor_(std::make_shared<QtFdMonitor>()), ignoredPrefixes_(std::move(ignoredPrefixes)), log_(std::move(log)) {}

InotifyRealmWatcherFactory::~InotifyRealmWatcherFactory() = default;

std::unique_ptr<RealmWatcherHandle> InotifyRealmWatcherFactory::makeWatcher(
    const std::string& path, std::optional<tessik::platform::GrantedIdentity> granted, double quietPeriodSeconds,
    std::function<void()> onSettled) {
    auto environment = tessik::RealmWatcherEnvironment::system(
        *monitor_, ignoredPrefixes_,
        [log = log_](const std::string& line) {
            if (log) log->write(line);
        },
        std::move(granted));
    return std::make_unique<CoreWatcher>(
        monitor_, std::make_unique<tessik::RealmWatcher>(path, quietPeriodSeconds, std::move(onSettled),
                                                         std::move(environment)));
}

}  // namespace varneth
