/*
 * Reads the desktop's colour-scheme preference from the settings portal and keeps it current. The
 * constructor first records a fallback taken from the palette. If the bus is connected, it then
 * subscribes to SettingChanged and reads the starting value. Every value, whether from that read
 * or from a later signal, goes through apply. apply parses it and emits changed only when
 * current() really differs.
 */
#include "platform/appearance_portal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace varneth {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that is already running answers at once; waiting longer would
// only delay the first window.
constexpr int kRunningPortalTimeoutMs = 500;

QDBusMessage readMessage(const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message << kNamespace << kKey;
    return message;
}

}  // namespace

std::optional<Appearance> appearanceFromColorScheme(const QVariant& value) {
    QVariant inner = value;
    // Unwraps at most four levels. A Read reply such as variant(variant(uint 1)) comes out as uint
    // 1, and so as dark.
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // Only integer types pass; a string "1" or a double is rejected rather than converted by
    // toLongLong.
    switch (inner.metaType().id()) {
        case QMetaType::UInt:
        case QMetaType::Int:
        case QMetaType::UShort:
        case QMetaType::Short:
        case QMetaType::UChar:
        case QMetaType::ULongLong:
        case QMetaType::LongLong: break;
        default: return std::nullopt;
    }
    switch (inner.toLongLong()) {
        case 1: return Appearance::dark;
        case 0:
        case 2: return Appearance::light;
        default: return std::nullopt;
    }
}

Appearance appearanceFromWindowColor(const QColor& window) {
    // Lightness runs from 0 to 255, so 128 and above counts as light. For example, a #303030
    // window has lightness 48, which gives dark.
    return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

PortalAppearance::PortalAppearance(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // Taken once, before any bus work, so there is a value even when the bus is down; later
    // palette changes never update it.
    fallback_ = appearanceFromWindowColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QDBusMessage)));
    readInitial();
}

void PortalAppearance::readInitial() {
    QDBusConnectionInterface* busInterface = bus_.interface();
    // A missing bus interface, or a failed registration query, counts as not running and takes the
    // asynchronous path below.
    const bool running = busInterface && busInterface->isServiceRegistered(kService).value();
    if (running) {
        // ReadOne comes first. Only an UnknownMethod error, from a portal without ReadOne, moves
        // on to Read.
        for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
            const QDBusMessage reply = bus_.call(readMessage(method), QDBus::Block, kRunningPortalTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                apply(reply.arguments().constFirst());
                return;
            }
            // Any other outcome ends the read, including a timeout, another error, or a reply with
            // no arguments; current() then stays on the fallback.
            if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) return;
        }
        // Neither method is known, so the fallback stays.
        return;
    }
    // Not running: asking may start it, which can take a while; follow the
    // answer whenever it comes instead of holding up the first window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(readMessage(QStringLiteral("ReadOne"))), this);
    // The watcher is parented to this object and freed after its reply. An error reply is ignored,
    // which leaves the fallback in force.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(reply.arguments().constFirst());
    });
}

void PortalAppearance::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The portal raises this signal for every setting; only color-scheme, with its three
    // arguments, is taken.
    if (arguments.size() != 3) return;
    if (arguments[0].toString() != kNamespace || arguments[1].toString() != kKey) return;
    apply(arguments[2]);
}

void PortalAppearance::apply(const QVariant& value) {
    const std::optional<Appearance> parsed = appearanceFromColorScheme(value);
    if (!parsed) return;
    // The comparison goes through current(), so a first portal value equal to the fallback emits
    // nothing.
    const Appearance before = current();
    portal_ = parsed;
    if (current() != before) Q_EMIT changed();
}

}  // namespace varneth
