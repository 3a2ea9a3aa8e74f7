#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <utility>
#include <vector>

#include "realms/realm_identity.h"
#include "screens/territories/territories_presenter.h"


namespace varneth {

class AppModel;
class ElidedLabel;
class KobbinCard;
class RealmShieldView;
class TerritoryMapView;
class TerritoryTile;

// One realm's chip: its shield, name, size and findings, in the card look.
class TerritoryChip : public QAbstractButton {
    Q_OBJECT
public:
    TerritoryChip(const TerritoriesPresenter::Chip& chip, const tessik::RealmIdentity& shield,
                  QWidget* parent = nullptr);
    const std::string& path() const { return path_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string path_;
    KobbinCard* card_;
};

// Lays the chips out in as many columns of at least 230 as fit, 14 apart.
class ChipGrid : public QWidget {
    Q_OBJECT
public:
    explicit ChipGrid(QWidget* parent = nullptr);
    void setChips(std::vector<TerritoryChip*> chips);
    const std::vector<TerritoryChip*>& chips() const { return chips_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight() const;
    void place();

    std::vector<TerritoryChip*> chips_;
};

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

}  // namespace varneth
