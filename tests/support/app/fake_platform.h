#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/clock.h"
#include "model/folder_picker.h"
#include "model/haptics.h"
#include "model/login_item_service.h"
#include "model/platform.h"
#include "model/preferences_store.h"
#include "model/realm_watcher_factory.h"
#include "model/repeating_timer.h"
#include "model/system_log.h"
#include "support/app/manual_executor.h"
#include "support/app/recording_revealer.h"

namespace varneth::test {

class FakeClock final : public varneth::Clock {
public:
    explicit FakeClock(tessik::Date start = tessik::Date(800'000'000)) : now_(start) {}
    tessik::Date now() const override { return now_; }
    void set(tessik::Date date) { now_ = date; }
    void advance(double seconds) { now_ = now_.addingTimeInterval(seconds); }

private:
    tessik::Date now_;
};

// Records every timer started; the test fires them by hand.
class FakeTimerFactory final : public varneth::RepeatingTimerFactory {
public:
    struct Record {
        double intervalSeconds = 0;
        std::function<void()> onFire;
        bool alive = true;
    };

    std::unique_ptr<varneth::RepeatingTimer> startRepeating(double intervalSeconds,
                                                            std::function<void()> onFire) override;
    const std::vector<std::shared_ptr<Record>>& timers() const { return timers_; }
    // Fires timer `index` when it still runs; false when it was stopped.
    bool fire(size_t index = 0);

private:
    std::vector<std::shared_ptr<Record>> timers_;
};

class RecordingHaptics final : public varneth::Haptics {
public:
    void perform(Pattern pattern) override { patterns.push_back(pattern); }
    std::vector<Pattern> patterns;
};

class RecordingSystemLog final : public varneth::SystemLog {
public:
    void write(const std::string& line) override;
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Records every request. Answers at once with the next queued answer, or
// keeps the request pending until the test calls respond().
class FakeFolderPicker final : public varneth::FolderPicker {
public:
    void pickFolder(const varneth::FolderPickerRequest& request, Completion done) override;

    // The next request is answered at once with this folder (nothing = cancel).
    void queueAnswer(std::optional<tessik::FileUrl> folder) { answers_.push_back(std::move(folder)); }
    // Answers the oldest pending request.
    void respond(std::optional<tessik::FileUrl> folder);

    const std::vector<varneth::FolderPickerRequest>& requests() const { return requests_; }
    size_t pendingCount() const { return pending_.size(); }

private:
    std::vector<varneth::FolderPickerRequest> requests_;
    std::vector<std::optional<tessik::FileUrl>> answers_;
    std::vector<Completion> pending_;
};

class FakeLoginItemService final : public varneth::LoginItemService {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> registerLoginItem() override;
    std::optional<std::string> unregisterLoginItem() override;

    bool enabled = false;
    std::optional<std::string> failure;  // when set, every change fails with it
    std::vector<std::string> calls;      // "register" / "unregister"
};

// Watchers that only record; the test settles them by hand.
class FakeRealmWatcherFactory final : public varneth::RealmWatcherFactory {
public:
    struct Record {
        std::string path;
        std::optional<tessik::platform::GrantedIdentity> granted;
        double quietPeriodSeconds = 0;
        std::function<void()> onSettled;
        std::function<void()> onPresenceChanged;
        bool running = false;
        // While running: the realm's folder is watched, not waited for.
        bool watching = true;
        bool destroyed = false;
        bool failStart = false;
    };

    std::unique_ptr<varneth::RealmWatcherHandle> makeWatcher(const std::string& path,
                                                             std::optional<tessik::platform::GrantedIdentity> granted,
                                                             double quietPeriodSeconds,
                                                             std::function<void()> onSettled) override;
    const std::vector<std::shared_ptr<Record>>& watchers() const { return watchers_; }
    size_t runningCount() const;
    // When set, watchers made from now on stay not running when started (no watch left).
    bool failStart = false;
    // Calls the watcher's callback when it runs; false otherwise.
    bool settle(size_t index);
    // The running watcher sees its realm's folder go (false) or come back;
    // false when it does not run.
    bool seeFolder(size_t index, bool watching);

private:
    std::vector<std::shared_ptr<Record>> watchers_;
};

// Preferences in memory, JSON types kept.
class MemoryPreferencesStore final : public varneth::PreferencesStore {
public:
    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

private:
    std::map<QString, QJsonValue> values_;
};

// One of every fake, and the platform that hands them out.
struct FakePlatform {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // The looks at whether granted folders open, which production runs on
    // threads of their own.
    std::shared_ptr<ManualExecutor> looks = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTimerFactory> timers = std::make_shared<FakeTimerFactory>();
    std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
    std::shared_ptr<RecordingSystemLog> systemLog = std::make_shared<RecordingSystemLog>();
    std::shared_ptr<FakeFolderPicker> folderPicker = std::make_shared<FakeFolderPicker>();
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
    std::shared_ptr<FakeRealmWatcherFactory> watchers = std::make_shared<FakeRealmWatcherFactory>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();

    // The GUI thread's real event loop carries results back, as in production.
    varneth::Platform platform() const;
};

}  // namespace varneth::test
