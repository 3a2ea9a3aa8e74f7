/*
 * Keeps the preferences as a JSON object in memory and saves them to one file on a single
 * background writer thread. The constructor loads the file. A missing file gives empty settings,
 * while an unreadable file, a linked one or a damaged one that cannot be moved sets writesHeld_;
 * from then on every change is reported as failed instead of written. Each change raises
 * changeSerial_ and replaces the one pending snapshot. Outcomes come back to the object's thread
 * through written. written records what is on disk in stored_ and, when the newest write failed,
 * rolls values_ back to it.
 */
#include "platform/json_preferences_store.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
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

// An unset or relative value counts as empty.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return tessik::PathText::standardize(value);
}

// Wrapping the token in brackets makes a whole document of it, so only Qt's own range check can
// fail here, as for 1e400.
bool readsAsNumber(const QByteArray& token) {
    QJsonParseError error{};
    QJsonDocument::fromJson("[" + token + "]", &error);
    return error.error == QJsonParseError::NoError;
}

// Follows the JSON number grammar: "-0.5e3" passes, while "01", "1." and "+1" fail.
bool isJsonNumber(const QByteArray& token) {
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(QString::fromLatin1(token)).hasMatch();
}

// Takes a key as captured, quotes included, and unescapes it by parsing it as an array's one
// element.
QString keyFromJson(const QByteArray& quoted) {
    return QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
}

// Qt refuses a whole document for one number it cannot hold (1e400), though
// that is valid JSON. Every such number is read as null here, and the
// top-level keys whose values held one are named in `skipped`; nothing when
// such a number stands outside any key.
std::optional<QJsonObject> readSkippingUnreadableNumbers(const QByteArray& text, QStringList& skipped) {
    QByteArray patched;
    patched.reserve(text.size());
    int depth = 0;
    // -1 outside a string; inside one, the index of its opening quote.
    qsizetype stringStart = -1;
    // lastString is the latest complete string, quotes included. key is the string that came
    // before the latest colon at depth 1, which is the current top-level key.
    QByteArray lastString, key;
    bool outsideAnyKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (stringStart >= 0) {
            // An escape is copied as a pair, so an escaped quote does not end the string.
            if (c == '\\' && i + 1 < text.size()) {
                patched += text.mid(i, 2);
                ++i;
                continue;
            }
            patched += c;
            if (c == '"') {
                lastString = text.mid(stringStart, i - stringStart + 1);
                stringStart = -1;
            }
            continue;
        }
        // Outside strings, a digit or minus starts a number. The scan takes the whole run of
        // number characters, so "1e400," yields the token 1e400.
        if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype end = i;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                         text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
                ++end;
            const QByteArray token = text.mid(i, end - i);
            // Only a valid JSON number is spared; anything else is damage.
            if (!isJsonNumber(token)) return std::nullopt;
            if (readsAsNumber(token)) {
                patched += token;
            } else {
                patched += "null";
                // For {"a":[1e400]}, key is "a" at depth 2, so a goes into skipped. A top-level
                // [1e400] has depth 1 but no key, so it sets outsideAnyKey.
                if (depth >= 1 && !key.isEmpty()) {
                    const QString name = keyFromJson(key);
                    if (!skipped.contains(name)) skipped << name;
                } else {
                    outsideAnyKey = true;
                }
            }
            // The loop's ++i then lands just past the token.
            i = end - 1;
            continue;
        }
        patched += c;
        if (c == '"') stringStart = i;
        else if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
        else if (c == ':' && depth == 1) key = lastString;
    }
    if (outsideAnyKey) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(patched, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    QJsonObject object = document.object();
    // The whole key goes, not only the number: {"a":[1,1e400]} loses a entirely, so it reads as
    // absent rather than as null.
    for (const QString& name : skipped) object.remove(name);
    return object;
}

}  // namespace

// With neither XDG_CONFIG_HOME nor a home folder the path is empty, and load then keeps nothing;
// with home /home/u it is /home/u/.config/Varneth/preferences.json.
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
    // A single thread means two snapshots are never written at once, and outcomes are posted in
    // the order of the writes.
    writer_->setMaxThreadCount(1);
    // Its thread is kept: a new one needs a descriptor, and Qt ends the
    // process when none is left to make it.
    writer_->setExpiryTimeout(-1);
    if (!options_.now) options_.now = [] { return tessik::Date::now(); };
    load();
}

// Blocks until the writer has finished every pending snapshot.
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
        // A missing file means empty settings with writes allowed, so the first change creates it.
        if (error.isPosix(ENOENT)) return;
        loadProblem_ = error.description();
        loadError_ = error;
        writesHeld_ = true;
        log("Tessik: could not read the preferences, which are not saved in this run: " + error.description());
        return;
    }
    QJsonParseError parseError{};
    const QByteArray bytes = QByteArray::fromStdString(text);
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        values_ = document.object();
        stored_ = values_;
        return;
    }
    // Only an IllegalNumber error gets the lenient second pass; any other failure, or a valid
    // document that is not an object, is treated as damage below.
    if (parseError.error == QJsonParseError::IllegalNumber) {
        // One setting holding a number too large to read does not cost every other.
        QStringList skipped;
        if (auto object = readSkippingUnreadableNumbers(bytes, skipped)) {
            for (const QString& key : skipped)
                log("Tessik: ignoring the setting \"" + key.toStdString() + "\" in " + path_ +
                    ": it holds a number too large to read");
            values_ = *object;
            stored_ = values_;
            return;
        }
    }
    if (auto linked = tessik::DamagedFile::keptBehindLink(path_)) {
        // The link and the file it leads to are the user's: neither is moved
        // nor written over, as for a file that could not be read.
        loadProblem_ = "it is a link to a file that does not hold preferences";
        loadError_ = *linked;
        writesHeld_ = true;
        log("Tessik: the preferences file " + path_ +
            " is a link to a file that does not hold preferences; the link and its file were left as they are "
            "and the preferences are not saved in this run");
        return;
    }
    try {
        // The damaged file is moved aside, given the time from options_.now; writes stay allowed,
        // so the next change starts a fresh file.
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
    // Null and undefined mean removal, so setValue(k, QJsonValue()) acts as remove(k) and no null
    // is ever stored.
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
    // Every change gets a new serial, even when held, so written can tell whether a failure
    // belongs to the newest change.
    const uint64_t serial = ++changeSerial_;
    if (writesHeld_) {
        // Nothing may be written over a file that could not be read.
        const QString reason = QString::fromStdString(loadProblem_.value_or("the preferences file could not be read"));
        // Queued, so the failure and its rollback arrive after setValue has returned and emitted
        // its own valueChanged.
        QMetaObject::invokeMethod(
            this, [this, serial, reason] { written(serial, {}, reason); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard lock(pendingMutex_);
    // Only the newest snapshot is kept; writeScheduled_ keeps a second writer task from being
    // queued while one is pending or running.
    pending_ = Pending{values_, serial};
    if (writeScheduled_) return;
    writeScheduled_ = true;
    writer_->start([this] { writePending(); });
}

void JsonPreferencesStore::writePending() {
    // Runs until nothing is pending, so changes made during a write are taken by the same task.
    // writeScheduled_ is cleared under the same lock that hands over snapshots, so no change can
    // be left without a task.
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
            // The folder is created owner-only (0700), and the default writer makes the file
            // owner-only (0600).
            tessik::createDirectories(folder, 0700);
            if (options_.writeFile)
                options_.writeFile(path_, bytes);
            else
                tessik::StateFile::write(path_, bytes, 0600);
        } catch (const std::exception& error) {
            if (options_.log) options_.log->write(std::string("Tessik: could not save the preferences: ") + error.what());
            failure = QString::fromStdString(error.what());
        }
        // Success and failure alike are reported on the object's thread, with the snapshot that
        // was written.
        QMetaObject::invokeMethod(
            this, [this, serial = next.serial, contents = std::move(next.contents), failure] {
                written(serial, contents, failure);
            },
            Qt::QueuedConnection);
    }
}

void JsonPreferencesStore::written(uint64_t serial, const QJsonObject& contents, const std::optional<QString>& failure) {
    if (!failure) {
        // On success stored_ follows the disk even for an older serial, since that file is what is
        // there now.
        stored_ = contents;
        return;
    }
    // A newer change is on its way to the disk and holds this one too: its
    // outcome decides.
    if (serial != changeSerial_) return;
    // Rolls values_ back to the disk's contents and announces every key, from either side, whose
    // value changed. With stored {a:1} and shown {a:2,b:3}, both a and b are announced.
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
