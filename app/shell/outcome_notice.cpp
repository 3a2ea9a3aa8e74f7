/*
 * Builds a desktop notification's text from the model's error and last-action banners. It uses the
 * same banner rules as the patrol page, feeding them the model's messages and which undo
 * operations exist.
 */
#include "shell/outcome_notice.h"

#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "model/app_model.h"

namespace varneth {

std::optional<OutcomeNotice> OutcomeNotices::present(const AppModel& model) {
    PatrolPresenter::BannersInput input;
    input.errorMessage = model.errorMessage();
    input.lastActionMessage = model.lastActionMessage();
    input.lastActionRun = model.lastActionRun();
    input.hasTrashOperation = model.lastTrashOperation().has_value();
    input.hasStashOperation = model.lastStashOperation().has_value();
    input.hasOrganiseOperation = model.lastOrganiseOperation().has_value();
    OutcomeNotice notice;
    notice.summary = QStringLiteral("Varneth");
    QStringList lines;
    for (const PatrolPresenter::Banner& banner : PatrolPresenter::banners(input)) {
        using Kind = PatrolPresenter::BannerKind;
        // Only error and last-action banners go into the notice; banners of any other kind are
        // skipped.
        if (banner.kind != Kind::error && banner.kind != Kind::lastAction) continue;
        if (banner.message.isEmpty()) continue;
        lines << banner.message;
        // The first banner that carries an action supplies the notice's button. Actions on later
        // banners are dropped.
        if (banner.action != PatrolPresenter::BannerAction::none && notice.action == PatrolPresenter::BannerAction::none) {
            notice.action = banner.action;
            notice.actionLabel = banner.actionLabel;
        }
    }
    // With no non-empty message, there is nothing to notify.
    if (lines.isEmpty()) return std::nullopt;
    notice.body = lines.join(QLatin1Char('\n'));
    return notice;
}

QString OutcomeNotices::putBackGone() {
    return QStringLiteral("That tidy can no longer be put back from here: it was put back or another tidy followed. "
                          "Nothing was changed.");
}

}  // namespace varneth
