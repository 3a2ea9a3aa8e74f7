#pragma once

#include <QRect>
#include <QStyledItemDelegate>

#include "screens/findings/findings_card_presenter.h"

namespace varneth {

// Where each part of a finding row lies, for a row of the given width whose
// top is at 0. Painting and clicks use the same geometry.
struct FindingRowGeometry {
    QRect checkbox;
    QRect icon;
    QRect name;
    QRect explanation;
    QRect sizeChip;
    QRect reasonChip;
    QRect why;
    QRect evidenceBox;
    QRect evidence;
    QRect confidence;
    QRect reveal;
    QRect trash;
    QRect gone;
    int height = 0;
};

FindingRowGeometry layoutFindingRow(const FindingRowView& row, int width);

// Paints the findings list's rows and turns clicks on their parts into the
// card's actions.
class FindingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FindingRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void toggleRequested(int row);
    void whyRequested(int row);
    void revealRequested(int row);
    void trashRequested(int row);
};

}  // namespace varneth
