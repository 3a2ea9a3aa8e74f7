#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusServiceWatcher;
class QTimer;

namespace varneth {

// Whether the desktop shows tray icons now, followed while Varneth runs: a
// StatusNotifier watcher (org.kde.StatusNotifierWatcher) on the session bus
// counts, and so does whatever Qt finds (an XEmbed tray), asked again each
// second because Qt says nothing when such a host comes or goes.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    // `probe` is asked at once and on every poll; none: QSystemTrayIcon's answer.
    // A poll interval of 0 or less asks it only when the watcher comes or goes.
    explicit TrayPresence(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                          std::function<bool()> probe = {}, int pollMilliseconds = 1000, QObject* parent = nullptr);

    bool available() const { return available_; }
    // Looks again now (the watcher and the probe).
    void recheck();

Q_SIGNALS:
    void availableChanged(bool available);

private:
    bool watcherRegistered() const;

    QDBusConnection bus_;
    std::function<bool()> probe_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
    bool watcherPresent_ = false;
    bool available_ = false;
};

}  // namespace varneth
