#pragma once

#include <optional>

#include <QJsonValue>

#include "foundation/errors.h"
#include <QObject>
#include <QString>

namespace varneth {

// The one store of settings the model and the windows share (Review Only,
// cadences, filing rules, folder overrides, themes). Keys are exact strings
// ("realmRules./a/" and "realmRules./a" are two keys); values keep their JSON
// type, so a Boolean stays a Boolean. GUI thread only; reads come from memory
// and never touch the disk.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored value, or nothing when the key is absent.
    virtual std::optional<QJsonValue> value(const QString& key) const = 0;
    // Stores the value (a null or undefined value removes the key) and emits
    // valueChanged(key).
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Why the stored settings could not be read at start, when they could not
    // (nothing is then saved over them).
    virtual std::optional<tessik::FsError> loadError() const { return std::nullopt; }

    // Typed reads: a value of another type reads as absent.
    std::optional<bool> boolValue(const QString& key) const {
        auto stored = value(key);
        if (!stored || !stored->isBool()) return std::nullopt;
        return stored->toBool();
    }
    std::optional<QString> stringValue(const QString& key) const {
        auto stored = value(key);
        if (!stored || !stored->isString()) return std::nullopt;
        return stored->toString();
    }
    void setBool(const QString& key, bool flag) { setValue(key, QJsonValue(flag)); }
    void setString(const QString& key, const QString& text) { setValue(key, QJsonValue(text)); }

Q_SIGNALS:
    // After every change of a key, whoever made it.
    void valueChanged(const QString& key);
    // A change could not be saved: the store holds again what is really
    // stored (with valueChanged for every key that went back) and says why.
    // Emitted on the GUI thread, never from inside setValue() or remove().
    void saveFailed(const QString& reason);
};

}  // namespace varneth
