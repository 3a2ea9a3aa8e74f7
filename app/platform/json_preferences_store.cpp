#include "platform/json_preferences_store.h"

#include <cerrno>
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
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
        text = tessik::readWholeFile(path_, options_.maxFileBytes);
    } catch (const tessik::FsError& error) {
        if (error.isPosix(ENOENT)) return;
        loadProblem_ = error.description();
        writesHeld_ = true;
        log("Tessik: could not read the preferences, which are not saved in this run: " + error.description());
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        values_ = document.object();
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
    if (writesHeld_) return;
    QByteArray contents = QJsonDocument(values_).toJson(QJsonDocument::Indented);
    std::lock_guard lock(pendingMutex_);
    pending_ = std::move(contents);
    if (writeScheduled_) return;
    writeScheduled_ = true;
    writer_->start([this] { writePending(); });
}

void JsonPreferencesStore::writePending() {
    for (;;) {
        QByteArray contents;
        {
            std::lock_guard lock(pendingMutex_);
            if (!pending_) {
                writeScheduled_ = false;
                return;
            }
            contents = std::move(*pending_);
            pending_.reset();
        }
        try {
            std::string folder = tessik::FileUrl::fromPath(path_).deletingLastPathComponent().path();
            tessik::createDirectories(folder, 0700);
            tessik::writeFileAtomically(path_, std::string_view(contents.constData(), size_t(contents.size())), 0600);
        } catch (const std::exception& error) {
            if (options_.log) options_.log->write(std::string("Tessik: could not save the preferences: ") + error.what());
        }
    }
}

void JsonPreferencesStore::flush() { writer_->waitForDone(); }

}  // namespace varneth
