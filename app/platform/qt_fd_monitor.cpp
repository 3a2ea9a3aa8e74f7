/*
 * One QSocketNotifier per watched descriptor, kept in a map keyed by descriptor, calls its handler
 * from the event loop until remove() takes it out.
 */
#include "platform/qt_fd_monitor.h"

#include <QSocketNotifier>

namespace varneth {

QtFdMonitor::QtFdMonitor() = default;
QtFdMonitor::~QtFdMonitor() = default;

void QtFdMonitor::add(int fd, std::function<void()> onReadable) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [handler = std::move(onReadable)] { handler(); });
    // A descriptor added twice replaces its old notifier, which is destroyed at once.
    notifiers_[fd] = std::move(notifier);
}

void QtFdMonitor::remove(int fd) {
    auto found = notifiers_.find(fd);
    if (found == notifiers_.end()) return;
    // The handler may be removing itself while it runs: delete later.
    found->second->setEnabled(false);
    // Released first, so erasing the map entry does not delete the notifier.
    found->second.release()->deleteLater();
    notifiers_.erase(found);
}

}  // namespace varneth
