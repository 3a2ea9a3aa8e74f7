#include "support/app/accessibility_events.h"

#include <QAccessibleInterface>

// Qt sends accessibility events only while its platform's accessibility is
// on, which a screen reader turns on over AT-SPI; the offscreen platform has
// Qt's generic one, which nothing turns on. Its switch is private API, whose
// headers are not installed: the two calls it takes are declared here as
// Qt 6 exports them (the generic accessibility() ignores its object).
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration* platform_integration;
};

namespace varneth::test {

namespace {

AccessibilityEvents* listening = nullptr;

void setAccessibilityOn(bool on) {
    if (QPlatformIntegration* integration = QGuiApplicationPrivate::platform_integration)
        if (QPlatformAccessibility* accessibility = integration->accessibility()) accessibility->setActive(on);
}

}  // namespace

AccessibilityEvents::AccessibilityEvents() : previous_(QAccessible::installUpdateHandler(&AccessibilityEvents::record)) {
    listening = this;
    setAccessibilityOn(true);
}

AccessibilityEvents::~AccessibilityEvents() {
    setAccessibilityOn(false);
    QAccessible::installUpdateHandler(previous_);
    listening = nullptr;
}

void AccessibilityEvents::record(QAccessibleEvent* event) {
    if (!listening) return;
    // An object going away is not asked about itself.
    QAccessibleInterface* interface =
        event->type() == QAccessible::ObjectDestroyed ? nullptr : event->accessibleInterface();
    listening->events.push_back({event->type(), event->object(), interface ? interface->role() : QAccessible::NoRole,
                                 interface ? interface->text(QAccessible::Name) : QString()});
}

}  // namespace varneth::test
