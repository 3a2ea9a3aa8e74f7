#pragma once

#include <QString>

#include <optional>

#include "ui/symbol.h"

namespace varneth {

class AppModel;

// Everything the tray panel (and the tray's context menu) shows, from the
// model's state alone.
struct TrayPanelState {
    QString statusLine;

    bool showsPatrolAll = false;  // two or more grants
    bool patrolAllEnabled = false;

    bool showsPatrolGroup = false;  // a realm is active
    QString patrolButtonTitle;      // "Patrol now" / "Patrolling…"
    bool patrolButtonEnabled = false;
    std::optional<QString> progressText;  // only while a patrol runs
    bool showsStop = false;               // only while a patrol runs

    bool operator==(const TrayPanelState&) const = default;
};

namespace TrayPanelPresenter {

TrayPanelState present(const AppModel& model);
// The header's one-line status of the active realm.
QString statusLine(const AppModel& model);

}  // namespace TrayPanelPresenter

// The texts of the panel's commands.
namespace TrayTexts {
inline const QString title = QStringLiteral("VARNETH");
inline const QString patrolAll = QStringLiteral("Patrol all realms");
inline const QString patrolNow = QStringLiteral("Patrol now");
inline const QString patrolling = QStringLiteral("Patrolling\u2026");
inline const QString stopPatrol = QStringLiteral("Stop patrol");
inline const QString tidyDesktop = QStringLiteral("Tidy my Desktop");
inline const QString openVarneth = QStringLiteral("Open Varneth");
inline const QString settings = QStringLiteral("Settings\u2026");
inline const QString quit = QStringLiteral("Quit Varneth");
inline constexpr Symbol hikingSymbol = Symbol::figureHiking;
inline constexpr Symbol tidySymbol = Symbol::trayAndArrowDownFill;
}  // namespace TrayTexts

}  // namespace varneth
