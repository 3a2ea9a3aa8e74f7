#include "review/realm_watcher_environment.h"

#include "foundation/errors.h"
#include "platform/fd_monitor.h"
#include "platform/inotify_tree_watcher.h"
#include "platform/timer_fd.h"

namespace tessik {

namespace {

class InotifyEventSource final : public ChangeEventSource {
public:
    InotifyEventSource(platform::FdMonitor& monitor, const std::string& path,
                       platform::InotifyTreeWatcher::Options options, std::function<void()> onBatch)
        : monitor_(monitor), tree_(path, std::move(options)), onBatch_(std::move(onBatch)) {
        monitor_.add(tree_.fd(), [this] { readable(); });
    }
    ~InotifyEventSource() override { monitor_.remove(tree_.fd()); }

private:
    void readable() {
        if (!tree_.processEvents()) return;
        // A copy: the batch function may end this source.
        auto onBatch = onBatch_;
        onBatch();
    }

    platform::FdMonitor& monitor_;
    platform::InotifyTreeWatcher tree_;
    std::function<void()> onBatch_;
};

class TimerFdOneShot final : public OneShotTimer {
public:
    TimerFdOneShot(platform::FdMonitor& monitor, std::function<Date()> clock, Date fireDate,
                   std::function<void()> onFire)
        : monitor_(monitor), timer_(std::move(clock)), onFire_(std::move(onFire)) {
        timer_.arm(fireDate);
        monitor_.add(timer_.fd(), [this] { readable(); });
        registered_ = true;
    }
    ~TimerFdOneShot() override { invalidate(); }

    void invalidate() override {
        if (!registered_) return;
        registered_ = false;
        monitor_.remove(timer_.fd());
        timer_.disarm();
    }

private:
    void readable() {
        if (!registered_ || !timer_.processEvents()) return;
        invalidate();
        // A copy, called last: the fire function may destroy this timer.
        auto onFire = onFire_;
        onFire();
    }

    platform::FdMonitor& monitor_;
    platform::TimerFd timer_;
    std::function<void()> onFire_;
    bool registered_ = false;
};

}  // namespace

RealmWatcherEnvironment RealmWatcherEnvironment::system(platform::FdMonitor& monitor,
                                                        std::vector<std::string> ignoredPrefixes, LogFunction log,
                                                        std::optional<platform::GrantedIdentity> granted) {
    RealmWatcherEnvironment environment;
    environment.now = [] { return Date::now(); };
    environment.makeEventSource = [&monitor, ignoredPrefixes = std::move(ignoredPrefixes), log, granted](
                                      const std::string& path,
                                      std::function<void()> onBatch) -> std::unique_ptr<ChangeEventSource> {
        platform::InotifyTreeWatcher::Options options;
        options.ignoredPrefixes = ignoredPrefixes;
        options.log = log;
        options.granted = granted;
        try {
            return std::make_unique<InotifyEventSource>(monitor, path, std::move(options), std::move(onBatch));
        } catch (const FsError& error) {
            if (log) log("Tessik: cannot watch " + path + ": " + error.description());
            return nullptr;
        }
    };
    environment.makeTimer = [&monitor, clock = environment.now](
                                Date fireDate, std::function<void()> onFire) -> std::unique_ptr<OneShotTimer> {
        try {
            return std::make_unique<TimerFdOneShot>(monitor, clock, fireDate, std::move(onFire));
        } catch (const FsError&) {
            return nullptr;
        }
    };
    return environment;
}

}  // namespace tessik
