#pragma once

#include <QAbstractButton>
#include <QScrollArea>

#include "screens/browse/browse_presenter.h"

namespace varneth {

class AppModel;
class PressAnimator;

// One folder of the trail: its name in the look the presenter gives, with
// the press look; the shown folder's crumb is disabled.
class CrumbButton : public QAbstractButton {
    Q_OBJECT
public:
    CrumbButton(const CrumbItem& item, const QColor& realmColour, QWidget* parent = nullptr);
    const CrumbItem& item() const { return item_; }
    // The realm's colour; its crumbs draw their text in a shade of it that reads.
    void setRealmColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CrumbItem item_;
    QColor realmColour_;
    PressAnimator* press_;
};

// The one-line trail from the realm's root to the shown folder. A deep trail
// scrolls sideways without a scroll bar. Pressing a crumb opens that folder.
class BreadcrumbBar : public QScrollArea {
    Q_OBJECT
public:
    explicit BreadcrumbBar(AppModel& model, QWidget* parent = nullptr);
    // Builds the trail afresh from the model and the session.
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    AppModel& model_;
};

}  // namespace varneth
