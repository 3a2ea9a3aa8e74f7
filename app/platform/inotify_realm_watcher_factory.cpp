#include "platform/inotify_realm_watcher_factory.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "foundation/errors.h"
#include "model/system_log.h"
#include "platform/poll_loop.h"
#include "review/realm_watcher.h"
#include "scan/owner_queue.h"

namespace varneth {

namespace {

// What the GUI thread keeps of a watcher: its callbacks, and the start whose
// callbacks are still wanted (0: none). Touched on the GUI thread alone.
struct GuiSide {
    std::function<void()> onSettled;
    std::function<void()> onPresenceChanged;
    uint64_t session = 0;
};

// What a watcher is made of.
struct WatchSettings {
    std::string path;
    double quietPeriod = 0;
    std::optional<tessik::platform::GrantedIdentity> granted;
    std::vector<std::string> ignoredPrefixes;
    std::shared_ptr<SystemLog> log;
    // The GUI thread's queue, where the callbacks run.
    std::shared_ptr<tessik::OwnerQueue> mainQueue;
};

// One watcher's thread and what it shares with the GUI thread. The thread
// owns it as much as the handle does, so a handle can go while the thread is
// stuck in a call into the realm: the thread ends, and frees the watcher,
// once that call returns.
struct WatchThread {
    WatchThread(WatchSettings settings, std::weak_ptr<GuiSide> gui)
        : settings(std::move(settings)), gui(std::move(gui)) {}

    const WatchSettings settings;
    const std::weak_ptr<GuiSide> gui;

    tessik::platform::PollLoop loop;

    // What the GUI thread reads of the watcher. Never held over a file-system
    // call: the GUI thread takes it.
    std::mutex mutex;
    uint64_t session = 0;  // the start in force; 0 once stopped
    bool running = false;
    bool watching = false;

    // The watcher's thread alone.
    std::unique_ptr<tessik::RealmWatcher> watcher;
    uint64_t watcherSession = 0;  // the start the watcher runs for

    void startOnThread(uint64_t id) {
        if (!watcher) {
            auto environment = tessik::RealmWatcherEnvironment::system(
                loop, settings.ignoredPrefixes,
                [log = settings.log](const std::string& line) {
                    if (log) log->write(line);
                },
                settings.granted);
            watcher = std::make_unique<tessik::RealmWatcher>(
                settings.path, settings.quietPeriod, [this] { deliver(&GuiSide::onSettled); },
                std::move(environment));
            watcher->setOnPresenceChanged([this] { publish(); });
        }
        watcherSession = id;
        watcher->start();
        publish();
    }

    void stopOnThread() {
        watcherSession = 0;
        if (watcher) watcher->stop();
    }

    // Tells the GUI thread what the watcher found, and calls its presence
    // function there when the folder went or came (or was first found).
    void publish() {
        const bool nowRunning = watcher->isRunning();
        const bool nowWatching = watcher->isWatching();
        std::lock_guard lock(mutex);
        if (session == 0 || session != watcherSession) return;
        running = nowRunning;
        if (watching == nowWatching) return;
        watching = nowWatching;
        post(&GuiSide::onPresenceChanged);
    }

    void deliver(std::function<void()> GuiSide::*callback) {
        std::lock_guard lock(mutex);
        if (session != 0 && session == watcherSession) post(callback);
    }

    // Under the mutex, so nothing is posted once the handle has gone (nor,
    // at quit, after the model and the application it posts to).
    void post(std::function<void()> GuiSide::*callback) {
        settings.mainQueue->post([gui = gui, id = watcherSession, callback] {
            auto side = gui.lock();
            if (!side || side->session != id || !(side.get()->*callback)) return;
            // A copy: the callback may drop the handle.
            auto call = side.get()->*callback;
            call();
        });
    }
};

class ThreadedWatcher final : public RealmWatcherHandle {
public:
    ThreadedWatcher(WatchSettings settings, std::function<void()> onSettled)
        : settings_(std::move(settings)), gui_(std::make_shared<GuiSide>()) {
        gui_->onSettled = std::move(onSettled);
        // Made now, while descriptors are to be had; else start() tries again.
        makeThread();
    }

    ~ThreadedWatcher() override {
        if (!thread_) return;
        {
            std::lock_guard lock(thread_->mutex);
            thread_->session = 0;
        }
        thread_->loop.quit();
    }

    void start() override {
        if (!thread_) {
            if (auto why = makeThread()) {
                if (settings_.log) settings_.log->write("Tessik: cannot watch " + settings_.path + ": " + *why);
                return;
            }
        }
        uint64_t id = 0;
        {
            std::lock_guard lock(thread_->mutex);
            if (thread_->running) return;
            id = ++sessions_;
            thread_->session = id;
            thread_->running = true;
            thread_->watching = false;
        }
        gui_->session = id;
        thread_->loop.post([thread = thread_.get(), id] { thread->startOnThread(id); });
    }

    void stop() override {
        if (!thread_) return;
        {
            std::lock_guard lock(thread_->mutex);
            if (!thread_->running) return;
            thread_->session = 0;
            thread_->running = false;
            thread_->watching = false;
        }
        gui_->session = 0;
        thread_->loop.post([thread = thread_.get()] { thread->stopOnThread(); });
    }

    bool isRunning() const override {
        if (!thread_) return false;
        std::lock_guard lock(thread_->mutex);
        return thread_->running;
    }

    bool isWatching() const override {
        if (!thread_) return false;
        std::lock_guard lock(thread_->mutex);
        return thread_->running && thread_->watching;
    }

    void setOnPresenceChanged(std::function<void()> onPresenceChanged) override {
        gui_->onPresenceChanged = std::move(onPresenceChanged);
    }

    const std::string& path() const override { return settings_.path; }

private:
    // Why no thread could be made, if none could.
    std::optional<std::string> makeThread() {
        try {
            auto thread = std::make_shared<WatchThread>(settings_, gui_);
            // Never joined: it may be stuck in a call into the realm when the
            // handle goes, or when the application quits.
            std::thread([thread] {
                thread->loop.run();
                thread->watcher.reset();
            }).detach();
            thread_ = std::move(thread);
            return std::nullopt;
        } catch (const tessik::FsError& error) {
            return error.description();
        } catch (const std::system_error& error) {
            return error.what();
        }
    }

    const WatchSettings settings_;
    const std::shared_ptr<GuiSide> gui_;
    std::shared_ptr<WatchThread> thread_;
    uint64_t sessions_ = 0;
};

}  // namespace

InotifyRealmWatcherFactory::InotifyRealmWatcherFactory(std::vector<std::string> ignoredPrefixes,
                                                       std::shared_ptr<SystemLog> log,
                                                       std::shared_ptr<tessik::OwnerQueue> mainQueue)
    : ignoredPrefixes_(std::move(ignoredPrefixes)), log_(std::move(log)), mainQueue_(std::move(mainQueue)) {}

InotifyRealmWatcherFactory::~InotifyRealmWatcherFactory() = default;

std::unique_ptr<RealmWatcherHandle> InotifyRealmWatcherFactory::makeWatcher(
    const std::string& path, std::optional<tessik::platform::GrantedIdentity> granted, double quietPeriodSeconds,
    std::function<void()> onSettled) {
    return std::make_unique<ThreadedWatcher>(
        WatchSettings{path, quietPeriodSeconds, std::move(granted), ignoredPrefixes_, log_, mainQueue_}, std::move(onSettled));
}

}  // namespace varneth
