#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace varneth {

// Desktop notifications through org.freedesktop.Notifications. Without a
// notification service nothing is shown and nothing fails: the caller's own
// window says it all the same.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    struct Notice {
        QString summary;
        QString body;
        QString actionLabel;  // none: no button
        // Called on the GUI thread when the user presses the button.
        std::function<void()> onAction;
    };

    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Sends the notice; it replaces the one this notifier sent before.
    void notify(Notice notice);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    uint lastId_ = 0;
    std::map<uint, std::function<void()>> actions_;
};

}  // namespace varneth
