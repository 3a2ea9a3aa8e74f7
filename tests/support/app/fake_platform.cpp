/*
 * Backs the recording fakes. Each timer or watcher made gets a Record shared by the factory and
 * the returned handle, so the test can read and drive it by index even after the handle is gone,
 * while the handle's destructor marks it stopped. The folder picker serves queued answers or
 * pending completions oldest first, and platform() hands every shared fake to one Platform.
 */
#include "support/app/fake_platform.h"

#include "model/main_thread.h"

namespace varneth::test {

namespace {

class FakeTimer final : public varneth::RepeatingTimer {
public:
    explicit FakeTimer(std::shared_ptr<FakeTimerFactory::Record> record) : record_(std::move(record)) {}
    // Dropping the handle is how a timer stops; fire() then refuses it.
    ~FakeTimer() override { record_->alive = false; }
    double intervalSeconds() const override { return record_->intervalSeconds; }

private:
    std::shared_ptr<FakeTimerFactory::Record> record_;
};

class FakeWatcher final : public varneth::RealmWatcherHandle {
public:
    explicit FakeWatcher(std::shared_ptr<FakeRealmWatcherFactory::Record> record) : record_(std::move(record)) {}
    ~FakeWatcher() override {
        record_->running = false;
        record_->destroyed = true;
    }
    void start() override { record_->running = !record_->failStart; }
    void stop() override { record_->running = false; }
    bool isRunning() const override { return record_->running; }
    // A stopped watcher never reports watching, whatever the record's watching flag says.
    bool isWatching() const override { return record_->running && record_->watching; }
    void setOnPresenceChanged(std::function<void()> onPresenceChanged) override {
        record_->onPresenceChanged = std::move(onPresenceChanged);
    }
    const std::string& path() const override { return record_->path; }

private:
    std::shared_ptr<FakeRealmWatcherFactory::Record> record_;
};

}  // namespace

std::unique_ptr<varneth::RepeatingTimer> FakeTimerFactory::startRepeating(double intervalSeconds,
                                                                          std::function<void()> onFire) {
    auto record = std::make_shared<Record>();
    record->intervalSeconds = intervalSeconds;
    record->onFire = std::move(onFire);
    // Indexes follow start order: the first timer started is fire(0).
    timers_.push_back(record);
    return std::make_unique<FakeTimer>(record);
}

bool FakeTimerFactory::fire(size_t index) {
    // Past the end or stopped, nothing is called and false tells the test so.
    if (index >= timers_.size() || !timers_[index]->alive) return false;
    timers_[index]->onFire();
    return true;
}

void RecordingSystemLog::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<std::string> RecordingSystemLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void FakeFolderPicker::pickFolder(const varneth::FolderPickerRequest& request, Completion done) {
    requests_.push_back(request);
    // A queued answer completes the request at once, inside pickFolder; with none queued, the
    // completion waits for respond().
    if (!answers_.empty()) {
        auto answer = std::move(answers_.front());
        answers_.erase(answers_.begin());
        done(std::move(answer));
        return;
    }
    pending_.push_back(std::move(done));
}

void FakeFolderPicker::respond(std::optional<tessik::FileUrl> folder) {
    if (pending_.empty()) return;
    // The completion is removed before it is called, so one that asks for another folder is queued
    // behind the rest rather than answered by this call.
    Completion done = std::move(pending_.front());
    pending_.erase(pending_.begin());
    done(std::move(folder));
}

std::optional<std::string> FakeLoginItemService::registerLoginItem() {
    calls.push_back("register");
    // The call is recorded even when it fails, and enabled keeps its value.
    if (failure) return failure;
    enabled = true;
    return std::nullopt;
}

std::optional<std::string> FakeLoginItemService::unregisterLoginItem() {
    calls.push_back("unregister");
    if (failure) return failure;
    enabled = false;
    return std::nullopt;
}

std::unique_ptr<varneth::RealmWatcherHandle> FakeRealmWatcherFactory::makeWatcher(
    const std::string& path, std::optional<tessik::platform::GrantedIdentity> granted, double quietPeriodSeconds,
    std::function<void()> onSettled) {
    auto record = std::make_shared<Record>();
    record->path = path;
    record->granted = std::move(granted);
    record->quietPeriodSeconds = quietPeriodSeconds;
    record->onSettled = std::move(onSettled);
    // Copied now, so setting failStart later affects only watchers made afterwards.
    record->failStart = failStart;
    watchers_.push_back(record);
    return std::make_unique<FakeWatcher>(record);
}

size_t FakeRealmWatcherFactory::runningCount() const {
    size_t count = 0;
    for (const auto& record : watchers_) count += record->running ? 1 : 0;
    return count;
}

bool FakeRealmWatcherFactory::settle(size_t index) {
    if (index >= watchers_.size() || !watchers_[index]->running) return false;
    watchers_[index]->onSettled();
    return true;
}

bool FakeRealmWatcherFactory::seeFolder(size_t index, bool watching) {
    if (index >= watchers_.size() || !watchers_[index]->running) return false;
    Record& record = *watchers_[index];
    // Seeing the same state again calls nothing: seeFolder(0, false) twice gives one callback, and
    // both calls return true.
    if (record.watching == watching) return true;
    record.watching = watching;
    if (record.onPresenceChanged) record.onPresenceChanged();
    return true;
}

std::optional<QJsonValue> MemoryPreferencesStore::value(const QString& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void MemoryPreferencesStore::setValue(const QString& key, const QJsonValue& value) {
    // A null or undefined value removes the key, so value() gives nothing rather than a JSON null;
    // valueChanged is emitted in every case.
    if (value.isNull() || value.isUndefined())
        values_.erase(key);
    else
        values_[key] = value;
    Q_EMIT valueChanged(key);
}

void MemoryPreferencesStore::remove(const QString& key) {
    values_.erase(key);
    Q_EMIT valueChanged(key);
}

varneth::Platform FakePlatform::platform() const {
    varneth::Platform platform;
    platform.executor = executor;
    platform.looks = looks;
    // A new queue on each call, while every other member is the shared fake, so two platforms
    // share fakes but not their main queue.
    platform.mainQueue = std::make_shared<varneth::MainThreadQueue>();
    platform.clock = clock;
    platform.timers = timers;
    platform.haptics = haptics;
    platform.systemLog = systemLog;
    platform.folderPicker = folderPicker;
    platform.loginItems = loginItems;
    platform.watchers = watchers;
    platform.revealer = revealer;
    return platform;
}

}  // namespace varneth::test
