#pragma once

class QWidget;

namespace varneth {

class AppModel;
struct SceneContext;

// The one way the screens switch Review Only: the level-change haptic, then
// the model (which stores it and reports it in the last-action message).
void setReviewOnly(AppModel& model, bool on);

// Turning Review Only off is always confirmed first ("Enable Trash
// actions?"); `parent` hosts the dialog.
void askToEnableTrashActions(const SceneContext& scene, QWidget* parent);

}  // namespace varneth
