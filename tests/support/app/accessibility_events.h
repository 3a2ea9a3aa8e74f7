#pragma once

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <vector>

namespace varneth::test {

// The accessibility events the application sends, as a screen reader
// listening to it receives them. While one lives, Qt's accessibility is on
// (as when a screen reader asks for it) and every event is recorded instead
// of going to the platform. One at a time. GUI thread.
class AccessibilityEvents {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
    };

    AccessibilityEvents();
    ~AccessibilityEvents();
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    std::vector<Event> events;

private:
    static void record(QAccessibleEvent* event);
    QAccessible::UpdateHandler previous_;
};

}  // namespace varneth::test
