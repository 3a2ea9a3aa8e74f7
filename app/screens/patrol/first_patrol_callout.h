#pragma once

#include "ui/kobbin_card.h"

class QLabel;

namespace varneth {

class AppModel;
class KobbinButton;
class SymbolLabelView;
class WrappedLabel;
struct SceneContext;

// After the first patrol: what it found, that a baseline was recorded, and
// the trust bar saying whether Trash actions are allowed. GUI thread.
class FirstPatrolCalloutCard : public KobbinCard {
    Q_OBJECT
public:
    FirstPatrolCalloutCard(const SceneContext& scene, QWidget* parent = nullptr);
    void refresh();

private:
    const SceneContext& scene_;
    AppModel& model_;
    QLabel* title_;
    WrappedLabel* summary_;
    QWidget* trust_;
    SymbolLabelView* trustLabel_;
    KobbinButton* trustButton_;
    bool asksToEnable_ = true;
};

}  // namespace varneth
