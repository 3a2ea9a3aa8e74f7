#pragma once

#include <QWidget>

#include <utility>
#include <vector>

#include "realms/realm_identity.h"
#include "screens/territories/territories_presenter.h"

namespace varneth {

class AppModel;
class ChipGrid;
class TerritoryMapView;
class TerritoryTile;
struct PageContext;

class TerritoriesPageView : public QWidget {
    Q_OBJECT
public:
    explicit TerritoriesPageView(AppModel& model, QWidget* parent = nullptr);
    void refresh();
    void refreshChips();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QString& path);

    AppModel& model_;
    TerritoryTile* mapped_;
    TerritoryTile* toReview_;
    TerritoryTile* status_;
    TerritoryMapView* map_;
    ChipGrid* chips_;
    // What the chips show, so a change that leaves them as they are makes none anew.
    std::vector<std::pair<TerritoriesPresenter::Chip, tessik::RealmIdentity>> shownChips_;
};

// The page of all realms shown while none is active: three summary tiles, the
// territory map and a chip per realm. Choosing a territory or a chip makes
// that realm active.
QWidget* makeTerritoriesPage(const PageContext& context, QWidget* parent);

}  // namespace varneth
