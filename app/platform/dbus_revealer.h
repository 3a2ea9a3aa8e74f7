#pragma once

#include <QDBusConnection>

#include <functional>

#include "model/revealer.h"

class QUrl;

namespace varneth {

// Asks the desktop's file manager on `bus` to show the items selected
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers,
// opens the first item's folder with `openFolder` (the default handler,
// QDesktopServices, unless given), and reports a failure when that could not
// start either.
class DBusRevealer final : public Revealer {
public:
    using OpenFolder = std::function<bool(const QUrl&)>;
    explicit DBusRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});
    void reveal(const std::vector<tessik::FileUrl>& items, Failed failed) override;

private:
    QDBusConnection bus_;
    OpenFolder openFolder_;
};

}  // namespace varneth
