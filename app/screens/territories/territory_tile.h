#pragma once

#include "screens/territories/territories_presenter.h"
#include "ui/kobbin_card.h"

class QLabel;
class QStackedWidget;

namespace varneth {

class ShrinkLabel;
class WrappedLabel;

// A figure tile of the overview: eyebrow, figure (or "Loading…"), detail,
// and the tile's colour as a stripe along its top edge.
class TerritoryTile : public KobbinCard {
    Q_OBJECT
public:
    explicit TerritoryTile(QWidget* parent = nullptr);
    void setTile(const TerritoriesPresenter::Tile& tile);
    const TerritoriesPresenter::Tile& tile() const { return tile_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerritoriesPresenter::Tile tile_;
    QLabel* eyebrow_;
    QStackedWidget* figure_;
    ShrinkLabel* value_;
    WrappedLabel* detail_;
};

}  // namespace varneth
