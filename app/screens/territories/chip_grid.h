#pragma once

#include <QWidget>

#include <vector>

namespace varneth {

class TerritoryChip;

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

}  // namespace varneth
