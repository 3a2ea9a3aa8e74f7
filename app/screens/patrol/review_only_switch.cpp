/*
 * Switches Review Only for the screens with the haptic first, and turns it off only after the user
 * confirms.
 */
#include "screens/patrol/review_only_switch.h"

#include <QPointer>

#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "screens/common/scene_context.h"
#include "screens/common/trash_confirmations.h"

namespace varneth {

void setReviewOnly(AppModel& model, bool on) {
    model.platform().haptics->perform(Haptics::Pattern::levelChange);
    model.fileActions().setReviewOnlyMode(on);
}

void askToEnableTrashActions(const SceneContext& scene, QWidget* parent) {
    QPointer<AppModel> model(&scene.model);
    // The model is held by a QPointer, so a confirmation answered after the model is gone does
    // nothing.
    confirmEnableTrashActions(scene, parent, [model] {
        if (model) setReviewOnly(*model, false);
    });
}

}  // namespace varneth
