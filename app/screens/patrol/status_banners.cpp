/*
 * Builds the patrol page's banner stack from the model. refresh gathers the fields the presenter
 * needs into a BannersInput and asks PatrolPresenter::banners for the list. It then matches that
 * list against the views already shown: a banner whose key reappears moves its view over
 * unchanged, any other gets a new view, and views no longer wanted are hidden and deleted later.
 * The constructor ties refresh to every model field it reads. putBack presses the first shown
 * banner marked as putting an action back.
 */
#include "screens/patrol/status_banners.h"

#include <QKeySequence>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "snapshots/scan_snapshot.h"
#include "ui/look.h"
#include "ui/patrol_section.h"

namespace varneth {

namespace {

// Gives each banner view an object name by its kind. lastAction breaks out of the switch, so it,
// and any value outside the listed enumerators, falls through to the final return.
QString bannerName(PatrolPresenter::BannerKind kind) {
    switch (kind) {
    case PatrolPresenter::BannerKind::coverage: return QStringLiteral("banner.coverage");
    case PatrolPresenter::BannerKind::error: return QStringLiteral("banner.error");
    case PatrolPresenter::BannerKind::ruleFiling: return QStringLiteral("banner.ruleFiling");
    case PatrolPresenter::BannerKind::lastAction: break;
    }
    return QStringLiteral("banner.lastAction");
}

// Turns a banner action into the callback for the banner's button; none gives an empty function.
// Each callback holds the model through a QPointer, so a press after the model is destroyed does
// nothing instead of reaching a dead object.
std::function<void()> actionFor(PatrolPresenter::BannerAction action, AppModel& model) {
    QPointer<AppModel> m(&model);
    switch (action) {
    case PatrolPresenter::BannerAction::none: return {};
    case PatrolPresenter::BannerAction::applyRuleFiling:
        return [m] {
            if (m) m->fileActions().applyPendingRuleFiling();
        };
    case PatrolPresenter::BannerAction::undoTrash:
        return [m] {
            if (!m) return;
            // Only the trash undo plays a haptic, and it plays before the undo runs.
            m->platform().haptics->perform(Haptics::Pattern::levelChange);
            m->fileActions().undoLastTrash();
        };
    case PatrolPresenter::BannerAction::undoStash:
        return [m] {
            if (m) m->fileActions().undoLastStash();
        };
    case PatrolPresenter::BannerAction::undoOrganise:
        return [m] {
            if (m) m->fileActions().undoLastOrganise();
        };
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace

StatusBanners::StatusBanners(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("patrol.banners"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(18);
    using F = AppModel::Field;
    // Any change to a listed field reruns refresh. This list has to cover every field that refresh
    // reads, or a banner keeps showing old content.
    refreshOnFields(model_, this,
                    {F::activeRootURL, F::latestSnapshot, F::errorMessage, F::pendingRuleFilingPlan, F::lastActionMessage,
                     F::lastTrashOperation, F::lastStashOperation, F::lastOrganiseOperation},
                    [this] { refresh(); });
    // Fills the banners once, so they show before any field changes.
    refresh();
}

void StatusBanners::refresh() {
    PatrolPresenter::BannersInput input;
    // Without a snapshot, hasLatestSnapshot, issueCount and isComplete keep BannersInput's
    // defaults.
    if (const auto& latest = model_.latestSnapshot()) {
        input.hasLatestSnapshot = true;
        input.issueCount = int64_t(latest->issues.size());
        input.isComplete = latest->isComplete;
    }
    input.errorMessage = model_.errorMessage();
    input.pendingRuleFilingPlan = model_.pendingRuleFilingPlan();
    input.lastActionMessage = model_.lastActionMessage();
    input.lastActionRun = model_.lastActionRun();
    input.hasTrashOperation = model_.lastTrashOperation().has_value();
    input.hasStashOperation = model_.lastStashOperation().has_value();
    input.hasOrganiseOperation = model_.lastOrganiseOperation().has_value();
    // A stash's hoard lies in the Desktop; an organise run records its realm.
    const auto elsewhere = [this](std::optional<tessik::FileUrl> folder) -> std::optional<QString> {
        const auto& here = model_.activeRootURL();
        if (!folder || (here && here->standardized().samePath(folder->standardized()))) return std::nullopt;
        return QString::fromStdString(folder->standardized().lastPathComponent());
    };
    if (const auto& stash = model_.lastStashOperation(); stash && stash->hoardFolder)
        input.stashFolderElsewhere = elsewhere(stash->hoardFolder->deletingLastPathComponent());
    if (const auto& organise = model_.lastOrganiseOperation())
        input.organiseFolderElsewhere = elsewhere(organise->hoardFolder);

    const auto banners = PatrolPresenter::banners(input);
    std::vector<Shown> next;
    for (const auto& banner : banners) {
        // The key joins kind, message, action label and action with newlines. Only a banner that
        // matches a shown one on all four reuses that view.
        const QString key = QString::number(int(banner.kind)) + QLatin1Char('\n') + banner.message +
                            QLatin1Char('\n') + banner.actionLabel + QLatin1Char('\n') +
                            QString::number(int(banner.action));
        // Matches only entries that still hold a view. Nulling the view after a match keeps two
        // identical banners from claiming the same view.
        auto kept = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.view && s.key == key; });
        if (kept != shown_.end()) {
            next.push_back(*kept);
            // Cleared so the cleanup loop below skips this view, which now belongs to next.
            kept->view = nullptr;
            continue;
        }
        auto* view = new StatusBannerView(banner.message, banner.color, banner.symbol, this);
        view->setObjectName(bannerName(banner.kind));
        view->setAction(banner.actionLabel, actionFor(banner.action, model_));
        // Only a last-action banner that has an action is a put-back target. Its help text appends
        // the platform's native Undo shortcut to the label, as in "Undo (⌘Z)".
        const bool putsBack = banner.kind == PatrolPresenter::BannerKind::lastAction &&
                              banner.action != PatrolPresenter::BannerAction::none;
        if (putsBack)
            view->setActionHelp(banner.actionLabel + QStringLiteral(" (") +
                                QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText) +
                                QLatin1Char(')'));
        next.push_back({key, view, putsBack});
    }
    // Views left unclaimed are hidden at once and deleted later through the event loop, not inside
    // this call.
    for (const Shown& gone : shown_) {
        if (!gone.view) continue;
        gone.view->hide();
        gone.view->deleteLater();
    }
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    for (const Shown& banner : next) layout_->addWidget(banner.view);
    shown_ = std::move(next);
    // With no banners the whole strip is hidden, so it takes no room in the page.
    setVisible(!banners.empty());
}

// Walks shown_ in order, presses the first put-back banner and returns what pressAction returns.
bool StatusBanners::putBack() {
    for (const Shown& banner : shown_)
        if (banner.putsBack) return banner.view->pressAction();
    return false;
}

}  // namespace varneth
