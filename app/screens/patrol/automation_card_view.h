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
struct PageContext;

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
    // `byKeyboard`: the rule's remove button had the keyboard.
    void remove(const tessik::Uuid& id, bool byKeyboard);
    void rebuildRules(const std::vector<AutomationPresenter::RuleRow>& rows);
    void haptic();

    AppModel& model_;
    tessik::Grant grant_;
    std::optional<tessik::PatrolCadence> shownCadence_;
    std::optional<QString> refusal_;
    // Where the rules made next put the keyboard after a removal by keyboard:
    // the rule now at this place in the list.
    std::optional<size_t> keyboardAt_;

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

// The active realm's automation card: how often the realm is patrolled on its
// own and the filing rules that sort its new files, both read and written
// through the model. The patrol page hosts it in its automations disclosure.
// Without a grant covering the active realm it is an empty, hidden widget.
QWidget* makeAutomationCard(const PageContext& context, QWidget* parent);

}  // namespace varneth
