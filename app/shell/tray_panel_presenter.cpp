/*
 * Turns the model into TrayPanelState, the plain data that both the tray panel and the tray menu
 * display. statusLine takes the first case that applies, from the most basic lack (no active
 * realm) to a count of changes. present sets the visibility and enabled flags and returns early
 * once no further item applies. Fields of hidden items keep their default values.
 */
#include "shell/tray_panel_presenter.h"

#include <QLocale>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "realms/grant.h"
#include "review/patrol_copy.h"
#include "review/patrol_progress.h"
#include "screens/common/patrol_progress_text.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "model/counted_text.h"

namespace varneth {

QString TrayPanelPresenter::statusLine(const AppModel& model) {
    if (!model.activeRootURL()) return QStringLiteral("Choose a realm in the app");
    const auto& latest = model.latestSnapshot();
    if (!latest) return QStringLiteral("Ready for a first patrol");
    // The issue count and completeness decide whether there is a note. When there is one, it
    // replaces any change summary.
    if (const auto note =
            tessik::PatrolCopy::incompleteNote(static_cast<int64_t>(latest->issues.size()), latest->isComplete))
        return QString::fromStdString(*note);
    if (!model.previousSnapshot()) return QStringLiteral("Baseline mapped");
    if (model.deltas().empty()) return QStringLiteral("No change on the last patrol");
    // The count and both forms go to countedText: with three deltas it gets 3, "change last
    // patrol" and "changes last patrol".
    return countedText(int64_t(model.deltas().size()), QStringLiteral("change last patrol"),
                       QStringLiteral("changes last patrol"));
}

TrayPanelState TrayPanelPresenter::present(const AppModel& model) {
    TrayPanelState state;
    state.statusLine = statusLine(model);
    const bool patrolling = model.isPatrolling();

    // Patrol-all appears only with two or more grants and is disabled during any patrol, even one
    // with no active realm.
    state.showsPatrolAll = model.grants().size() >= 2;
    state.patrolAllEnabled = !patrolling;

    const auto& active = model.activeRootURL();
    state.showsPatrolGroup = active.has_value();
    // Without an active realm, the patrol group is hidden and its title and enabled flag keep
    // their defaults.
    if (!active) return state;
    state.patrolButtonTitle = patrolling ? TrayTexts::patrolling : TrayTexts::patrolNow;
    state.patrolButtonEnabled = !patrolling;
    // Not patrolling: neither stop nor progress text.
    if (!patrolling) return state;

    state.showsStop = true;
    const auto& patrolled = model.patrollingRootURL();
    const auto& progress = model.patrolProgress();
    // Compared by path: the active realm's own patrol is never reported as
    // being "off" somewhere else because one of the two carries the folder mark.
    if (patrolled && patrolled->samePath(*active)) {
        // When the active realm is patrolled but no progress has arrived yet, no progress line
        // shows.
        if (progress) state.progressText = varneth::statusLine(*progress);
    } else if (patrolled) {
        // With no progress yet, the count is 0. The locale formats it with group separators, as in
        // "12,345" in an English locale.
        const qlonglong count = progress ? static_cast<qlonglong>(progress->pathsScanned) : 0;
        state.progressText = QStringLiteral("The Kobbin is off patrolling ") +
                             QString::fromStdString(patrolled->lastPathComponent()) + QStringLiteral(" \u2014 ") +
                             QLocale().toString(count) + QStringLiteral(" paths so far.");
    }
    return state;
}

}  // namespace varneth
