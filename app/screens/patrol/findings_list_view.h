#pragma once

#include <QListView>
#include <QPointer>

class QScrollArea;

namespace varneth {

// The findings list: as tall as all its rows, part of the page that scrolls
// it. Rows are measured a batch at a time between events and drawn only
// where they are in view; the wheel over them scrolls the page.
class FindingsListView : public QListView {
    Q_OBJECT
public:
    explicit FindingsListView(QWidget* parent = nullptr);
    // Row heights changed (a disclosure opened, the width changed).
    void relayout();
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void setModel(QAbstractItemModel* model) override;
    // Once the rows are laid out again, the page scrolls this row wholly into view.
    void bringIntoViewAfterLayout(int row);
    // Makes `row` current where it stands: the page is not scrolled for it.
    void setCurrentRowInPlace(int row);

Q_SIGNALS:
    // The keyboard's requests for the current row: Space ticks, Return opens
    // the evidence, Delete asks to move the item to the Trash.
    void toggleRequested(int row);
    void whyRequested(int row);
    void trashRequested(int row);
    // The row's actions are asked for at `global` (a right click, Shift+F10, the Menu key).
    void menuRequested(int row, QPoint global);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void updateGeometries() override;

private:
    // Follows the rows measured so far.
    void fitHeight();
    // Rows coming into view, or the window coming back, ask again whether
    // their items are there.
    void askExistenceAgain();
    // The scroll area of the page the rows are part of, if any.
    QScrollArea* page() const;
    // Space, Return and Delete act on the current row: a list with the
    // keyboard and rows but none current starts on its first, where it stands.
    void keepACurrentRow();

    QPointer<QScrollArea> watched_;
    int bringIntoView_ = -1;
};

}  // namespace varneth
