/*
 * Builds the system environment for realm watchers. An event source wraps an inotify tree watcher
 * whose descriptor the monitor dispatches, and each wake becomes a batch call when events changed
 * something and a presence call when the root's watched state flipped. Timers are timerfd
 * one-shots that share one slot, whose owner pointer marks the single live timer, so arming a new
 * timer invalidates the pending one. File-system errors surface as a null source or a null timer.
 */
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
                       platform::InotifyTreeWatcher::Options options, std::function<void()> onBatch,
                       std::function<void()> onPresence)
        : monitor_(monitor),
          tree_(path, std::move(options)),
          onBatch_(std::move(onBatch)),
          onPresence_(std::move(onPresence)) {
        // The callback captures this; the destructor body removes the descriptor before tree_ is
        // destroyed, so the monitor holds no callback into a finished source.
        monitor_.add(tree_.fd(), [this] { readable(); });
    }
    ~InotifyEventSource() override { monitor_.remove(tree_.fd()); }

    bool isWatching() const override { return tree_.isWatchingRoot(); }

private:
    void readable() {
        // Sampled before processing, so a root that goes or comes back within this one batch shows
        // up when compared with the state after.
        const bool wasWatching = tree_.isWatchingRoot();
        const bool changed = tree_.processEvents();
        const bool wentOrCame = tree_.isWatchingRoot() != wasWatching;
        // Copies: either function may end this source.
        auto onBatch = onBatch_;
        auto onPresence = onPresence_;
        // The batch is reported before the presence change.
        if (changed) onBatch();
        if (wentOrCame && onPresence) onPresence();
    }

    platform::FdMonitor& monitor_;
    platform::InotifyTreeWatcher tree_;
    std::function<void()> onBatch_;
    std::function<void()> onPresence_;
};

// The descriptor of an environment's timers, and the one timer it serves now.
class TimerFdOneShot;
struct TimerSlot {
    TimerSlot(platform::FdMonitor& monitor, std::function<Date()> clock) : monitor(monitor), timer(std::move(clock)) {}
    platform::FdMonitor& monitor;
    platform::TimerFd timer;
    // The timer that wakes on the descriptor are handed to; null while none is armed.
    TimerFdOneShot* owner = nullptr;
};

class TimerFdOneShot final : public OneShotTimer {
public:
    TimerFdOneShot(std::shared_ptr<TimerSlot> slot, Date fireDate, std::function<void()> onFire)
        : slot_(std::move(slot)), onFire_(std::move(onFire)) {
        // Only one timer may hold the slot. Invalidating the pending one removes the descriptor
        // from the monitor and disarms it, and then this timer arms it again and adds it back.
        if (slot_->owner) slot_->owner->invalidate();
        slot_->owner = this;
        slot_->timer.arm(fireDate);
        // Captures the slot rather than this, so a wake is handed to whichever timer owns the slot
        // at that moment, or dropped when none does.
        slot_->monitor.add(slot_->timer.fd(), [slot = slot_.get()] {
            if (slot->owner) slot->owner->readable();
        });
    }
    ~TimerFdOneShot() override { invalidate(); }

    void invalidate() override {
        // A timer already replaced leaves alone the slot its successor now holds.
        if (slot_->owner != this) return;
        slot_->owner = nullptr;
        slot_->monitor.remove(slot_->timer.fd());
        slot_->timer.disarm();
    }

private:
    void readable() {
        // When processEvents reports nothing, this timer stays the owner and keeps waiting.
        if (!slot_->timer.processEvents()) return;
        // Released before the call, so the fire function can arm a new timer on the same slot.
        invalidate();
        // A copy, called last: the fire function may destroy this timer.
        auto onFire = onFire_;
        onFire();
    }

    std::shared_ptr<TimerSlot> slot_;
    std::function<void()> onFire_;
};

}  // namespace

RealmWatcherEnvironment RealmWatcherEnvironment::system(platform::FdMonitor& monitor,
                                                        std::vector<std::string> ignoredPrefixes, LogFunction log,
                                                        std::optional<platform::GrantedIdentity> granted) {
    RealmWatcherEnvironment environment;
    environment.now = [] { return Date::now(); };
    environment.makeEventSource = [&monitor, ignoredPrefixes = std::move(ignoredPrefixes), log, granted](
                                      const std::string& path, std::function<void()> onBatch,
                                      std::function<void()> onPresence) -> std::unique_ptr<ChangeEventSource> {
        platform::InotifyTreeWatcher::Options options;
        options.ignoredPrefixes = ignoredPrefixes;
        options.log = log;
        options.granted = granted;
        try {
            return std::make_unique<InotifyEventSource>(monitor, path, std::move(options), std::move(onBatch),
                                                        std::move(onPresence));
        } catch (const FsError& error) {
            // Only FsError is caught here. The caller then gets a null source.
            if (log) log("Tessik: cannot watch " + path + ": " + error.description());
            return nullptr;
        }
    };
    // Made now, while descriptors are to be had: a change seen later, when
    // none is left, still gets its deadline.
    std::shared_ptr<TimerSlot> shared;
    try {
        shared = std::make_shared<TimerSlot>(monitor, environment.now);
    } catch (const FsError&) {
        // Each timer then tries to make its own.
    }
    // The clock is a copy of environment.now, so the timers read the same clock as the watcher.
    environment.makeTimer = [&monitor, clock = environment.now, shared](
                                Date fireDate, std::function<void()> onFire) -> std::unique_ptr<OneShotTimer> {
        try {
            // Without a shared slot, each timer makes its own descriptor. When no descriptor is
            // left, the throw is turned into a null timer.
            auto slot = shared ? shared : std::make_shared<TimerSlot>(monitor, clock);
            return std::make_unique<TimerFdOneShot>(std::move(slot), fireDate, std::move(onFire));
        } catch (const FsError&) {
            return nullptr;
        }
    };
    return environment;
}

}  // namespace tessik
