#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>

#include "model/appearance.h"

class QColor;
class QVariant;

namespace varneth {

// The system's light or dark preference: the desktop portal's
// org.freedesktop.appearance color-scheme over D-Bus, followed live through
// the portal's SettingChanged signal. Without a session bus or a portal it is
// the lightness of the platform palette's window colour as it was when this
// object was made (so make it before the application palette is replaced).
class PortalAppearance : public QObject {
    Q_OBJECT
public:
    explicit PortalAppearance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    Appearance current() const { return portal_.value_or(fallback_); }
    // Whether the portal answered (for diagnostics and tests).
    bool hasPortalValue() const { return portal_.has_value(); }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& message);

private:
    void readInitial();
    void apply(const QVariant& value);

    QDBusConnection bus_;
    Appearance fallback_ = Appearance::light;
    std::optional<Appearance> portal_;
};

// color-scheme: 1 prefers dark, 2 prefers light, 0 has no preference (light).
// Anything else, or a value of the wrong type, gives nothing. Nested variants
// (as the portal's older Read method returns them) are unwrapped.
std::optional<Appearance> appearanceFromColorScheme(const QVariant& value);
// The fallback: dark when the window colour is darker than mid-grey.
Appearance appearanceFromWindowColor(const QColor& window);

}  // namespace varneth
