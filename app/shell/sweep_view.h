#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "model/app_model.h"
#include "screens/common/sweep_state.h"
#include "screens/navigation/sweep_presenter.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "ui/page_host.h"

template <typename T>
class QFutureWatcher;
class QDialog;
class QSplitter;
class QTimer;

namespace varneth {

class FocusLanding;
class PagePicker;
class SidebarView;
class KobbinButton;

// The main window's root: the sidebar beside a detail column of the header
// bar and one page, over the window's paper backdrop. The page follows the
// model (welcome without grants, territories without an active realm, else
// the picked page). It owns the window-level presentation (SweepState) and
// presents what it asks for: the walkthrough (on first appearance until seen,
// and from "How the Kobbin works"), the Desktop stash confirmation and the
// organise sheet. On a look change the content is rebuilt; the presentation
// state survives. GUI thread.
class SweepView : public QWidget {
    Q_OBJECT
public:
    SweepView(const SceneContext& context, PageFactories pages, QWidget* parent = nullptr);
    ~SweepView() override;

    SweepState& state() { return state_; }
    SidebarView* sidebar() const { return sidebar_; }
    PagePicker* pagePicker() const { return picker_; }
    // The page shown now and what it is.
    QWidget* currentPage() const;
    PageKind currentPageKind() const { return shownKind_.value_or(PageKind::welcome); }

protected:
    void showEvent(QShowEvent* event) override;
    // Tab follows the drawn order: sidebar, header, page.
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    void refreshHeader();
    void refreshPage();
    // The keyboard goes on where the model's choice leads: the page of a realm
    // granted or patrolled, a neighbouring realm's row after a removal.
    void followSelection(AppModel::SelectionReason reason, const QString& realmPath);
    QWidget* makePage(PageKind kind, QWidget* parent);
    void makeBrowsePageAhead();
    void handleAppear();

    void presentWalkthrough();
    void openWalkthroughSheet();
    void askStashConfirmation();
    void stashInfoArrived();
    void presentOrganiseSheet();

    SceneContext context_;
    PageFactories pages_;
    SweepState state_;
    PageContext pageContext_;

    QSplitter* split_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    QWidget* header_ = nullptr;
    PagePicker* picker_ = nullptr;
    QWidget* outcomes_ = nullptr;  // the banners over every page but the realm's
    PageHost* host_ = nullptr;
    FocusLanding* landing_ = nullptr;
    QPointer<QWidget> keptTerritories_;
    QPointer<QWidget> keptBrowse_;
    QTimer* browseAhead_ = nullptr;
    std::optional<PageKind> shownKind_;
    QString shownIdentity_;

    QPointer<QDialog> walkthrough_;
    bool walkthroughQueued_ = false;
    QPointer<QDialog> organiseSheet_;
    QFutureWatcher<std::optional<int>>* stashCount_;
    QFutureWatcher<std::optional<QString>>* stashName_;
    int stashInfoLeft_ = 0;
    bool stashPresented_ = false;
};

}  // namespace varneth
