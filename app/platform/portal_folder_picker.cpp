#include "platform/portal_folder_picker.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include "platform/qt_folder_picker.h"

namespace varneth {

namespace {

// Receives the portal's Response signal for one request, then goes.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, QString path, FolderPicker::Completion done)
        : bus_(std::move(bus)), path_(std::move(path)), done_(std::move(done)) {}

    bool listen() {
        return bus_.connect(QString(), path_, QStringLiteral("org.freedesktop.portal.Request"),
                            QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }
    void forget() {
        bus_.disconnect(QString(), path_, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
        deleteLater();
    }
    // The completion, once; later calls do nothing.
    void finish(std::optional<tessik::FileUrl> folder) {
        if (done_) std::exchange(done_, {})(std::move(folder));
        forget();
    }
    FolderPicker::Completion takeCompletion() { return std::exchange(done_, {}); }

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results) {
        std::optional<tessik::FileUrl> folder;
        // 0 is a choice; 1 a cancel; anything else ended the dialog otherwise.
        if (response == 0) {
            const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
            if (!uris.isEmpty()) {
                const QUrl url(uris.first());
                if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                    folder = tessik::FileUrl::fromPath(url.toLocalFile().toStdString());
            }
        }
        finish(std::move(folder));
    }

private:
    QDBusConnection bus_;
    QString path_;
    FolderPicker::Completion done_;
};

// The portal's name for our window, so its dialog stays over it (X11 only).
QString parentWindow() {
    QWidget* window = QApplication::activeWindow();
    if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

}  // namespace

PortalFolderPicker::PortalFolderPicker(const QDBusConnection& bus, std::shared_ptr<FolderPicker> fallback)
    : bus_(bus), fallback_(std::move(fallback)) {}

void PortalFolderPicker::pickFolder(const FolderPickerRequest& request, Completion done) {
    if (*portalMissing_ || !bus_.isConnected()) {
        fallback_->pickFolder(request, std::move(done));
        return;
    }
    // The request's object path is known before the call, so its answer
    // cannot arrive before we listen for it.
    const QString token = QStringLiteral("varneth") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* pending = new PortalRequest(bus_, QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                                                QLatin1Char('/') + token,
                                      std::move(done));
    pending->listen();

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), request.allowsMultipleSelection);
    options.insert(QStringLiteral("directory"), request.canChooseDirectories && !request.canChooseFiles);
    if (!request.prompt.isEmpty()) options.insert(QStringLiteral("accept_label"), request.prompt);
    if (request.directoryURL) {
        // A byte string ending in a NUL, as the portal asks for paths.
        QByteArray folder = QByteArray::fromStdString(request.directoryURL->path());
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("OpenFile"));
    // The portal's dialog has no room for a message of its own: it is the title.
    call << parentWindow() << (request.message.isEmpty() ? QStringLiteral("Varneth") : request.message) << options;

    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, pending,
                     [pending, watcher, request, fallback = fallback_, missing = portalMissing_] {
                         watcher->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                         if (!reply.isError()) return;  // the answer comes as a Response signal
                         // No portal (or none with a file chooser): the dialog of our own.
                         *missing = true;
                         Completion done = pending->takeCompletion();
                         pending->forget();
                         if (done) fallback->pickFolder(request, std::move(done));
                     });
}

std::shared_ptr<FolderPicker> makeDesktopFolderPicker() {
    if (qEnvironmentVariable("VARNETH_FOLDER_PICKER") == QStringLiteral("widget"))
        return std::make_shared<QtFolderPicker>(QtFolderPicker::Dialog::widget);
    return std::make_shared<PortalFolderPicker>(QDBusConnection::sessionBus(),
                                                std::make_shared<QtFolderPicker>(QtFolderPicker::Dialog::native));
}

}  // namespace varneth

#include "portal_folder_picker.moc"
