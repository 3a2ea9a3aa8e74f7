#pragma once

#include <optional>
#include <vector>

#include <QStyledItemDelegate>
#include <QTableView>

#include "foundation/file_url.h"
#include "scan/sort_order.h"
#include "ui/look.h"

class QMenu;
class QTimer;

namespace tessik {
class ScanNode;
}

namespace varneth {

class AppModel;
class BrowseTableModel;

// The size cell: a spinner while a folder is sized, the size with
// monospaced digits in 72 px aligned trailing, and the bar of the row's
// share of the largest visible size.
class SizeCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SizeCellDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The spinner's turn, 0..1; the table advances it while folders are sized.
    void setSpinnerPhase(double phase) { phase_ = phase; }
    // The look the cells are drawn in; the bars' colours on a plain and on a
    // chosen row are worked out here, once a look, not as the cells are painted.
    void setLook(const Look& look);

    struct BarColours {
        QColor track;
        QColor fill;
    };

private:
    // The bar's colours on a row of `row` (opaque).
    BarColours barColours(const QColor& row) const;

    double phase_ = 0;
    Look look_;
    struct OnRow {
        QRgb row;
        BarColours colours;
    };
    std::vector<OnRow> bars_;
};

// Any other cell: drawn as the style draws it, without the cell's own focus
// mark, since the table rings the whole current row.
class PlainCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The browse table: the session's visible rows, sorted by a header click or
// the row menu's "Sort By", opened by a double-click, Return or Ctrl+Down on one folder, revealed in the
// file manager from the context menu (also Shift+F10 and the Menu key). It
// never moves, renames or deletes. Tab leaves it: the arrows move between rows.
class BrowseTable : public QTableView {
    Q_OBJECT
public:
    BrowseTable(AppModel& model, QWidget* parent = nullptr);

    BrowseTableModel* tableModel() const { return model_; }
    // The rows chosen now, top to bottom.
    std::vector<const tessik::ScanNode*> selectedNodes() const;
    // The menu for a right click at `position` in the viewport: the rows'
    // reveal, where their items can be revealed, and the orders; nothing when
    // no row is there.
    QMenu* makeContextMenu(const QPoint& position, QWidget* parent);
    // Selects the rows of these items that are shown, without telling anyone;
    // the first of them becomes the current row unless a chosen row is already.
    void restoreSelection(const std::vector<tessik::FileUrl>& items);
    // As a new table stands: at the top, the header's widths and sort
    // indicator as made, these items selected, the current row the first of them.
    void startAfresh(const std::vector<tessik::FileUrl>& selected);
    // Makes the row of `item` the current, chosen one, as a file manager
    // marks the folder just left; false when no row shows it.
    bool makeCurrent(const tessik::FileUrl& item);

Q_SIGNALS:
    // The person changed the selection (not a restore or a new list).
    void selectionEdited(std::vector<tessik::FileUrl> items);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Gives the size column less of a narrow table, so names keep their room.
    void fitColumns();
    void resizeColumnsAsMade();
    // Opens the one selected folder from the event loop; false when the set is not that.
    bool openFolder(const std::vector<const tessik::ScanNode*>& nodes);
    void applyHeaderSort(int section, Qt::SortOrder order);
    // An order chosen from the menu: the session's, and the header's indicator with it.
    void chooseSortOrder(tessik::SortOrder order);
    void followSpinners();

    AppModel& app_;
    BrowseTableModel* model_;
    SizeCellDelegate* sizeDelegate_;
    QTimer* spinnerTimer_;
    int sortSection_;
    Qt::SortOrder sortOrder_;
    bool restoring_ = false;
    // Where the person was in the folder shown, kept while it is listed again.
    struct Place {
        int vertical = 0;
        int horizontal = 0;
        std::optional<tessik::FileUrl> current;
    };
    std::optional<Place> kept_;
    // The item of the current row, noted when it became current.
    std::optional<tessik::FileUrl> currentItem_;
    // The folder whose rows the table shows.
    std::optional<tessik::FileUrl> shownFolder_;
    bool fittingColumns_ = false;
    // Once the person drags a column's edge, the widths are theirs.
    bool columnsSizedByHand_ = false;
};

}  // namespace varneth
