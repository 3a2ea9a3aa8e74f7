#pragma once

#include <optional>

#include "realms/grant.h"
#include "screens/patrol/automation_presenter.h"
#include "ui/kobbin_card.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace varneth {

class AppModel;
class ElidedLabel;
class KobbinButton;
class PagePicker;
class WrappedLabel;

// The card of one grant. Cadence and rules are stored settings, not model
// fields: the card reads them again after each of its own changes.
class AutomationCardView : public KobbinCard {
    Q_OBJECT
public:
    AutomationCardView(AppModel& model, tessik::Grant grant, QWidget* parent = nullptr);

    void refresh();

private:
    void chooseCadence(int index);
    void add();
    void remove(const tessik::Uuid& id);
    void rebuildRules(const std::vector<AutomationPresenter::RuleRow>& rows);
    void haptic();

    AppModel& model_;
    tessik::Grant grant_;
    std::optional<tessik::PatrolCadence> shownCadence_;
    std::optional<QString> refusal_;

    ElidedLabel* title_;
    PagePicker* cadencePicker_;
    WrappedLabel* standGuardNote_;
    QAbstractButton* disclosure_;
    QWidget* rulesBody_;
    QVBoxLayout* rulesList_;
    QComboBox* kindPicker_;
    QLineEdit* folderName_;
    QCheckBox* afterPatrol_;
    KobbinButton* addButton_;
    WrappedLabel* refusalLabel_;
};

}  // namespace varneth
