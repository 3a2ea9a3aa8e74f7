#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "realms/grant.h"
#include "realms/realm_identity.h"
#include "screens/navigation/sidebar_presenter.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace varneth {

class AppModel;
class DesktopTidySection;
class KobbinButton;
class PressAnimator;
class SweepState;
struct SceneContext;

// A realm's button: its shield (22 × 22) and its name, shortened in the
// middle when the sidebar is narrow, never read as markup or a shortcut.
class RealmRowButton : public QAbstractButton {
    Q_OBJECT
public:
    RealmRowButton(const QString& name, const tessik::RealmIdentity& identity, QWidget* parent = nullptr);

    QString name() const { return name_; }
    const tessik::RealmIdentity& identity() const { return identity_; }
    // The name as drawn in the current width.
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF nameRect() const;

    QString name_;
    tessik::RealmIdentity identity_;
    PressAnimator* press_;
};

// One realm: its button, and while disconnected the "⚠︎ Disconnected" line
// with "Grant again…". The active realm's row is tinted with its colour. The
// context menu offers "Remove Realm…", also on a disconnected row, whose
// button is disabled: the row itself is then the Tab stop.
class RealmRowView : public QWidget {
    Q_OBJECT
public:
    RealmRowView(const SidebarRealmRow& row, const SidebarState& texts, QWidget* parent = nullptr);

    const SidebarRealmRow& row() const { return row_; }
    RealmRowButton* button() const { return button_; }
    // What the keyboard lands on for the row: its button, else the row.
    QWidget* keyboardStop();
    // "Grant again…", while the row is disconnected.
    QAbstractButton* regrantButton() const;
    // Whether the row shows `row` as it is, but for the highlight.
    bool shows(const SidebarRealmRow& row) const;
    void setActive(bool active);

Q_SIGNALS:
    void selectRequested(const tessik::Grant& grant);
    void removeRequested(const tessik::Grant& grant);
    void regrantRequested(const tessik::Grant& grant);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarRealmRow row_;
    RealmRowButton* button_;
};

// The left column of the main window: the header back to the territories,
// the Desktop tidy section, the realms with their shields and connection,
// shortcuts into granted folders, and the grant and patrol-all buttons. It
// owns only the pending removal; everything else comes from the model.
// Listens to grants, the active realm, patrolling, the shields, Review Only
// and the model's look at the folders, which it asks for again when it shows
// and when the window is activated: it makes no system call of its own.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(const SceneContext& context, SweepState& window, QWidget* parent = nullptr);

    void refresh();
    const SidebarState& state() const { return state_; }

    // What "Remove Realm…" does: asks to confirm, then removes.
    void requestRemoval(const tessik::Grant& grant);
    const std::optional<tessik::Grant>& pendingRemoval() const { return pendingRemoval_; }
    // Where the keyboard goes for the realm at `path` (standardised): its
    // row's button, or the row itself while it is disconnected; nothing when
    // no row shows it.
    QWidget* realmControl(const QString& path) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    // Moves the highlight when only that changed; false when the rows differ otherwise.
    bool updateRows();
    void select(const tessik::FileUrl& url);

    const SceneContext& context_;
    AppModel& model_;
    SweepState& window_;
    SidebarState state_;
    std::optional<tessik::Grant> pendingRemoval_;

    QScrollArea* scroll_;
    QAbstractButton* header_;
    DesktopTidySection* tidy_;
    QLabel* realmsTitle_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    std::vector<RealmRowView*> rowViews_;
    std::vector<SidebarShortcut> shownShortcuts_;
    KobbinButton* grantAnother_;
    KobbinButton* patrolAll_;
};

}  // namespace varneth
