/*
 * Lays territory chips out by hand in a grid of equal cells. The column count comes from
 * TerritoriesPresenter::chipColumns for the current width. setChips replaces the chips and takes
 * them as children. place positions them on each change and each resize. heightForWidth tells the
 * surrounding layout how tall the grid must be for a given width.
 */
#include "screens/territories/chip_grid.h"

#include <QResizeEvent>

#include <algorithm>
#include <utility>

#include "screens/territories/territories_presenter.h"
#include "screens/territories/territory_chip.h"

namespace varneth {

namespace {

constexpr int kChipSpacing = 14;

}  // namespace

// The height-for-width policy makes enclosing layouts ask heightForWidth, so the grid grows as
// columns drop.
ChipGrid::ChipGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("territories.chips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The old chips are hidden now and deleted later. The new ones are reparented to the grid, which
// then owns them, and shown. updateGeometry lets the layout ask for the new height.
void ChipGrid::setChips(std::vector<TerritoryChip*> chips) {
    for (TerritoryChip* chip : chips_) chip->deleteLater();
    for (TerritoryChip* chip : chips_) chip->hide();
    chips_ = std::move(chips);
    for (TerritoryChip* chip : chips_) {
        chip->setParent(this);
        chip->show();
    }
    place();
    updateGeometry();
}

// Every row takes the tallest chip's hinted height, so all cells are the same size. With no chips
// the height is 0.
int ChipGrid::rowHeight() const {
    int height = 0;
    for (const TerritoryChip* chip : chips_) height = std::max(height, chip->sizeHint().height());
    return height;
}

int ChipGrid::heightForWidth(int width) const {
    if (chips_.empty()) return 0;
    const int columns = TerritoriesPresenter::chipColumns(width);
    // This rounds up: 5 chips in 2 columns make 3 rows, and the height is 3 × rowHeight plus 2 ×
    // 14 of spacing.
    const int rows = static_cast<int>((chips_.size() + columns - 1) / columns);
    return rows * rowHeight() + (rows - 1) * kChipSpacing;
}

QSize ChipGrid::sizeHint() const { return {480, heightForWidth(480)}; }

// No layout manages the chips, so they must be placed again after every resize.
void ChipGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChipGrid::place() {
    if (chips_.empty()) return;
    const int columns = TerritoriesPresenter::chipColumns(width());
    // Example: a width of 500 in 2 columns gives (500 − 14) / 2 = 243 per column, so chip 3 sits
    // at column 1, row 1, at x = 257 and y = rowHeight + 14. The max keeps the width at least 1 at
    // tiny sizes.
    const int columnWidth = std::max(1, (width() - (columns - 1) * kChipSpacing) / columns);
    const int height = rowHeight();
    for (size_t i = 0; i < chips_.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        chips_[i]->setGeometry(column * (columnWidth + kChipSpacing), row * (height + kChipSpacing), columnWidth,
                               height);
    }
}

}  // namespace varneth
