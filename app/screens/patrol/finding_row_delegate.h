/*
 * Declares layoutFindingRow and a delegate that paints finding rows, sizes them, and turns a
 * left-button release on a row's parts into one of four row-number signals.
 */
#pragma once

#include <QStyledItemDelegate>

#include "screens/patrol/finding_row_geometry.h"
#include "screens/patrol/findings_card_presenter.h"

namespace varneth {

// This is a pure function of the row's view and width. The delegate caches its result in the list
// model for each row and width.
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
