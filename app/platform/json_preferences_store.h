#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QJsonObject>

#include "foundation/date.h"
#include "model/preferences_store.h"

class QThreadPool;

namespace varneth {

class SystemLog;

// The preferences as one JSON object in a file, by default
// $XDG_CONFIG_HOME/Varneth/preferences.json (~/.config when unset). The file is
// read once, when the store is made; every change is then kept in memory and
// written behind the caller's back on a writer thread of the store's own:
// atomically and durably, folder 0700, file 0600, the newest contents winning
// when changes come faster than the disk.
//
// A file that reads but does not hold a JSON object is damaged: it is set aside
// as preferences.json.corrupt-<date> (never overwritten) and the store starts
// empty. A file that cannot be read is left where it is, reported through
// loadProblem() and the log, and nothing is written over it in this run. One
// setting holding a number too large to read is left out (and logged); the
// others are kept.
//
// A change that does not reach the disk (a full volume, a file that could not
// be read) is not kept: the store goes back to what is stored and emits
// saveFailed(). A symbolic link in place of the file is written through when
// what it leads to reads as preferences; any other link is left as it is,
// like a file that could not be read.
class JsonPreferencesStore final : public PreferencesStore {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<SystemLog> log;
        std::function<tessik::Date()> now;  // dates the name of a damaged file; wall clock when empty
        size_t maxFileBytes = 16u << 20;    // larger files count as unreadable
        // Seam for tests: writes the file (tessik::StateFile::write when empty); throws.
        std::function<void(const std::string& path, std::string_view contents)> writeFile;
    };

    explicit JsonPreferencesStore(std::string path, QObject* parent = nullptr);
    JsonPreferencesStore(std::string path, Options options, QObject* parent = nullptr);
    // Waits for the last write.
    ~JsonPreferencesStore() override;

    // $XDG_CONFIG_HOME/Varneth/preferences.json; empty when no home is known.
    static std::string defaultPath();

    const std::string& path() const { return path_; }
    // Why the file could not be read, when it could not.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    std::optional<tessik::FsError> loadError() const override { return loadError_; }

    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

    // Blocks until every change made so far is on disk (or failed to get there).
    void flush();

private:
    void load();
    void scheduleWrite();
    void writePending();
    // On the GUI thread, once the write of change `serial` ended.
    void written(uint64_t serial, const QJsonObject& contents, const std::optional<QString>& failure);

    std::string path_;
    Options options_;
    QJsonObject values_;
    std::optional<std::string> loadProblem_;
    std::optional<tessik::FsError> loadError_;
    bool writesHeld_ = false;
    QJsonObject stored_;        // what the file holds, as far as this store knows
    uint64_t changeSerial_ = 0;  // of the newest change

    struct Pending {
        QJsonObject contents;
        uint64_t serial = 0;
    };
    std::mutex pendingMutex_;
    std::optional<Pending> pending_;  // the newest contents not yet written
    bool writeScheduled_ = false;
    std::unique_ptr<QThreadPool> writer_;
};

}  // namespace varneth
