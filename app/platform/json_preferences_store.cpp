#include "platform/json_preferences_store.h"

#include <cerrno>
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"
#include "model/system_log.h"
#include "platform/user_dirs.h"
#include "realms/damaged_file.h"

namespace varneth {

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return tessik::PathText::standardize(value);
}

}  // namespace

std::string JsonPreferencesStore::defaultPath() {
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = tessik::UserDirs::home();
        if (home.empty()) return {};
        config = tessik::PathText::join(home, ".config");
    }
    return tessik::PathText::join(tessik::PathText::join(config, "Varneth"), "preferences.json");
}

JsonPreferencesStore::JsonPreferencesStore(std::string path, QObject* parent)
    : JsonPreferencesStore(std::move(path), Options(), parent) {}

JsonPreferencesStore::JsonPreferencesStore(std::string path, Options options, QObject* parent)
    : PreferencesStore(parent), path_(std::move(path)), options_(std::move(options)),
      writer_(std::make_unique<QThreadPool>()) {
    writer_->setMaxThreadCount(1);
    if (!options_.now) options_.now = [] { return tessik::Date::now(); };
    load();
}

JsonPreferencesStore::~JsonPreferencesStore() { flush(); }

void JsonPreferencesStore::load() {
    auto log = [this](const std::string& line) {
        if (options_.log) options_.log->write(line);
    };
    if (path_.empty()) {
        loadProblem_ = "no home folder is known";
        writesHeld_ = true;
        log("Tessik: preferences are not kept: " + *loadProblem_);
        return;
    }
    std::string text;
    try {
        text = tessik::StateFile::read(path_, options_.maxFileBytes);
    } catch (const tessik::FsError& error) {
        if (error.isPosix(ENOENT)) return;
        loadProblem_ = error.description();
        loadError_ = error;
        writesHeld_ = true;
        log("Tessik: could not read the preferences, which are not saved in this run: " + error.description());
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        values_ = document.object();
        stored_ = values_;
        return;
    }
    try {
        const std::string aside = tessik::DamagedFile::setAside(path_, options_.now());
        log("Tessik: the preferences file was damaged and was set aside as " + aside);
    } catch (const std::exception& error) {
        // It stays where it is, and nothing of this run may overwrite it.
        writesHeld_ = true;
        log(std::string("Tessik: the damaged preferences file could not be set aside: ") + error.what());
    }
}

std::optional<QJsonValue> JsonPreferencesStore::value(const QString& key) const {
    auto found = values_.constFind(key);
    if (found == values_.constEnd()) return std::nullopt;
    return *found;
}

void JsonPreferencesStore::setValue(const QString& key, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, value);
    scheduleWrite();
    Q_EMIT valueChanged(key);
}

void JsonPreferencesStore::remove(const QString& key) {
    values_.remove(key);
    scheduleWrite();
    Q_EMIT valueChanged(key);
}

void JsonPreferencesStore::scheduleWrite() {
    const uint64_t serial = ++changeSerial_;
    if (writesHeld_) {
        // Nothing may be written over a file that could not be read.
        const QString reason = QString::fromStdString(loadProblem_.value_or("the preferences file could not be read"));
        QMetaObject::invokeMethod(
            this, [this, serial, reason] { written(serial, {}, reason); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard lock(pendingMutex_);
    pending_ = Pending{values_, serial};
    if (writeScheduled_) return;
    writeScheduled_ = true;
    writer_->start([this] { writePending(); });
}

void JsonPreferencesStore::writePending() {
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(pendingMutex_);
            if (!pending_) {
                writeScheduled_ = false;
                return;
            }
            next = std::move(*pending_);
            pending_.reset();
        }
        std::optional<QString> failure;
        try {
            const QByteArray contents = QJsonDocument(next.contents).toJson(QJsonDocument::Indented);
            const std::string_view bytes(contents.constData(), size_t(contents.size()));
            std::string folder = tessik::FileUrl::fromPath(path_).deletingLastPathComponent().path();
            tessik::createDirectories(folder, 0700);
            if (options_.writeFile)
                options_.writeFile(path_, bytes);
            else
                tessik::StateFile::write(path_, bytes, 0600);
        } catch (const std::exception& error) {
            if (options_.log) options_.log->write(std::string("Tessik: could not save the preferences: ") + error.what());
            failure = QString::fromStdString(error.what());
        }
        QMetaObject::invokeMethod(
            this, [this, serial = next.serial, contents = std::move(next.contents), failure] {
                written(serial, contents, failure);
            },
            Qt::QueuedConnection);
    }
}

void JsonPreferencesStore::written(uint64_t serial, const QJsonObject& contents, const std::optional<QString>& failure) {
    if (!failure) {
        stored_ = contents;
        return;
    }
    // A newer change is on its way to the disk and holds this one too: its
    // outcome decides.
    if (serial != changeSerial_) return;
    const QJsonObject shown = values_;
    values_ = stored_;
    QStringList keys = shown.keys();
    for (const QString& key : stored_.keys())
        if (!shown.contains(key)) keys.append(key);
    for (const QString& key : keys)
        if (shown.value(key) != stored_.value(key)) Q_EMIT valueChanged(key);
    Q_EMIT saveFailed(*failure);
}

void JsonPreferencesStore::flush() { writer_->waitForDone(); }

}  // namespace varneth
