#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "actions/file_identity.h"
#include "model/dialog_presenter.h"
#include "review/review_finding.h"

class QWidget;

namespace varneth {

struct SceneContext;

// A finding whose Trash button was pressed, with its item's identity read at
// that moment; the move is refused when the item is no longer that one.
struct PendingTrashReview {
    tessik::ReviewFinding finding;
    tessik::FileIdentity identity;
};

// The dialogs that stand between a finding and the Trash, and the one that
// turns Trash actions back on. The buttons are in the order shown; the
// destructive one comes first and is never the default.
namespace TrashConfirmations {

inline constexpr int confirmButton = 0;
inline constexpr int cancelButton = 1;

QString kindWord(tessik::FileIdentity::Kind kind);
DialogRequest itemRequest(const PendingTrashReview& review);
// `count` ticked findings still listed, holding `bytes` together.
DialogRequest batchRequest(size_t count, int64_t bytes);
// The one message of every "Enable Trash actions?" dialog.
QString trashUnlockMessage();
DialogRequest unlockRequest();

}  // namespace TrashConfirmations

// Asks before Trash actions are turned back on after Review Only. On "Enable
// Trash Actions" calls `onConfirmed`, which switches Review Only off (the
// caller's own switch: level-change haptic, then the model); on "Keep Review
// Only" or Escape nothing happens.
void confirmEnableTrashActions(const SceneContext& scene, QWidget* parent, std::function<void()> onConfirmed);

}  // namespace varneth
