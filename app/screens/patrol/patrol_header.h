#pragma once

#include <optional>

#include <QAbstractButton>

#include "actions/organise_plan.h"
#include "realms/realm_identity.h"
#include "screens/common/page_context.h"
#include "ui/kobbin_card.h"

template <typename T>
class QFutureWatcher;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class BusyIndicator;
class ElidedLabel;
class KobbinButton;
class RealmMapBackdropView;
class RealmShieldView;
class SymbolLabelView;
class WrappedLabel;

// The realm's shield over its territory sketch, in a ring of the realm's
// colour; pressing it opens the shield editor.
class ShieldButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShieldButton(QWidget* parent = nullptr);
    void setIdentity(const tessik::RealmIdentity& identity, const QColor& ring);
    RealmShieldView* shield() const { return shield_; }
    RealmMapBackdropView* backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    RealmMapBackdropView* backdrop_;
    RealmShieldView* shield_;
};

// The first section of the patrol page: shield, the realm's name and last
// patrol, and the patrol controls in one of three forms (patrolling here,
// patrolling elsewhere, idle). GUI thread.
class PatrolHeader : public KobbinCard {
    Q_OBJECT
public:
    PatrolHeader(const PageContext& context, QWidget* parent = nullptr);
    void refresh();
    // The controls sit under the realm's name when the row is too narrow for
    // them beside it.
    bool controlsBelowName() const { return below_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The row's three parts, left to right, each made with its widgets and
    // returned for the row.
    QWidget* buildShieldButton();
    QWidget* buildTitles();
    QWidget* buildControls();
    // The controls' three forms, top to bottom in their stack: patrolling
    // this realm (what is being read, Stop), patrolling another realm, and
    // idle (Organise, Patrol, the switch to enable Trash actions).
    void addPatrollingHere(QVBoxLayout* stack);
    void addPatrollingElsewhere(QVBoxLayout* stack);
    void addIdleButtons(QVBoxLayout* stack);
    // What the shield, the buttons and the organise plan ask for.
    void connectControls();
    // The fields and the look the header shows again when they change.
    void followModel();

    // Puts the controls beside or below the name for the body's width.
    void arrange();

    void startPatrol();
    void stopPatrol();
    void openOrganiseSheet();
    void askToEnableTrash();

    const SceneContext& scene_;
    PageContext context_;
    AppModel& model_;
    ShieldButton* shieldButton_;
    QLabel* eyebrow_;
    ElidedLabel* name_;
    WrappedLabel* date_;
    QWidget* body_;
    QHBoxLayout* row_;
    QVBoxLayout* titleStack_;
    QWidget* controls_;
    QVBoxLayout* controlsStack_;
    bool below_ = false;
    QWidget* here_;
    BusyIndicator* busy_;
    QLabel* patrolling_;
    ElidedLabel* progress_;
    KobbinButton* stop_;
    SymbolLabelView* elsewhere_;
    QWidget* buttons_;
    QWidget* organiseHolder_;
    KobbinButton* organise_;
    QWidget* patrolHolder_;
    KobbinButton* patrol_;
    KobbinButton* enableTrash_;
    QFutureWatcher<std::optional<tessik::OrganisePlan>>* organisePlan_;
};

}  // namespace varneth
