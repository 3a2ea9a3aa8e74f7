#include "screens/patrol/findings_list_view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "screens/patrol/findings_list_model.h"

namespace varneth {

FindingsListView::FindingsListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("patrol.findings.list"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the rows; the arrows move the current row.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Its height follows its rows, so only a new width lays them out again
    // (resizeEvent); a list that re-measured on every new height would do so
    // once per batch.
    setResizeMode(QListView::Fixed);
    // Thousands of rows are measured a batch at a time between events.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setUniformItemSizes(false);
    setFixedHeight(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // No style sheet: it would put the list under Qt's style-sheet style,
    // dearer for each row it measures and paints.
    setFrameShape(QFrame::NoFrame);
}

void FindingsListView::relayout() { scheduleDelayedItemsLayout(); }

void FindingsListView::fitHeight() {
    const int rows = model() && model()->rowCount() > 0 ? contentsSize().height() : 0;
    if (rows != height()) setFixedHeight(rows);
}

void FindingsListView::doItemsLayout() {
    QListView::doItemsLayout();
    fitHeight();
    if (bringIntoView_ < 0) return;
    // The page lays the list's new height out first; then the row is scrolled to.
    QMetaObject::invokeMethod(
        this,
        [this, row = std::exchange(bringIntoView_, -1)] {
            // Each layout of the page's column asks the one above it again.
            for (int level = 0; level < 8; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
            const QRect rect = visualRect(index);
            QScrollArea* area = page();
            if (!rect.isValid() || !area) return;
            // The row's foot first, then its head, which wins when the row is taller than the page.
            const QPoint top = viewport()->mapTo(area->widget(), rect.topLeft());
            area->ensureVisible(top.x(), top.y() + rect.height(), 0, 8);
            area->ensureVisible(top.x(), top.y(), 0, 8);
        },
        Qt::QueuedConnection);
}

void FindingsListView::bringIntoViewAfterLayout(int row) {
    bringIntoView_ = row;
    relayout();
}

void FindingsListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    event->accept();
    if (!index.isValid()) return;
    if (event->reason() != QContextMenuEvent::Keyboard) setCurrentIndex(index);
    const QRect row = visualRect(index);
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(QPoint(row.left() + 40, std::min(row.bottom(), row.top() + 40)))
                          : event->globalPos();
    Q_EMIT menuRequested(index.row(), at);
}

void FindingsListView::timerEvent(QTimerEvent* event) {
    QListView::timerEvent(event);
    // A batch of rows was measured. While the rows are still being measured
    // the list grows ahead of them, doubling, so the page is laid out again a
    // few times rather than once per batch; the last batch sets the height.
    const int measured = contentsSize().height();
    if (measured > height()) setFixedHeight(std::max(measured, 2 * height()));
}

void FindingsListView::updateGeometries() {
    QListView::updateGeometries();
    fitHeight();
}

void FindingsListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The list never scrolls itself: the page brings the row into view.
    Q_UNUSED(hint);
    const QRect row = visualRect(index);
    QScrollArea* area = page();
    if (!row.isValid() || !area) return;
    const QPoint centre = viewport()->mapTo(area->widget(), row.center());
    area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
}

QScrollArea* FindingsListView::page() const {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(this))
            return area;
    return nullptr;
}

void FindingsListView::wheelEvent(QWheelEvent* event) {
    // Over the rows the wheel scrolls the page they are part of.
    QScrollArea* area = page();
    if (!area) {
        event->ignore();
        return;
    }
    const bool across = std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
    QCoreApplication::sendEvent(across ? area->horizontalScrollBar() : area->verticalScrollBar(), event);
}

void FindingsListView::askExistenceAgain() {
    if (auto* rows = qobject_cast<FindingsListModel*>(model())) rows->askExistenceAgain();
}

void FindingsListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    askExistenceAgain();
    // Rows the page scrolls into view are drawn afresh and ask again.
    QScrollArea* area = page();
    if (area && area != watched_) {
        if (watched_) disconnect(watched_->verticalScrollBar(), nullptr, this, nullptr);
        watched_ = area;
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &FindingsListView::askExistenceAgain);
    }
}

bool FindingsListView::event(QEvent* event) {
    // Back from another window, perhaps one that deleted something.
    if (event->type() == QEvent::WindowActivate) {
        askExistenceAgain();
        viewport()->update();
    }
    return QListView::event(event);
}

void FindingsListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const auto forward = [&](void (FindingsListView::*request)(int)) {
        if (current.isValid()) Q_EMIT(this->*request)(current.row());
        event->accept();
    };
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select: forward(&FindingsListView::toggleRequested); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: forward(&FindingsListView::whyRequested); return;
        case Qt::Key_Delete: forward(&FindingsListView::trashRequested); return;
        case Qt::Key_Menu:
        case Qt::Key_F10:
            if (event->key() == Qt::Key_Menu ? !(event->modifiers() & ~Qt::KeypadModifier)
                                             : event->modifiers() == Qt::ShiftModifier) {
                const QRect row = visualRect(current);
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, row.center(), viewport()->mapToGlobal(row.center()));
                contextMenuEvent(&menu);
                event->accept();
                return;
            }
            QListView::keyPressEvent(event);
            return;
        default: QListView::keyPressEvent(event);
    }
}

void FindingsListView::setCurrentRowInPlace(int row) {
    if (!model() || row < 0 || row >= model()->rowCount() || !selectionModel()) return;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

void FindingsListView::keepACurrentRow() {
    if (!hasFocus() || currentIndex().isValid() || !model() || model()->rowCount() == 0) return;
    // The page is not scrolled for it: the keyboard arrived where the person looks.
    setCurrentRowInPlace(0);
}

void FindingsListView::focusInEvent(QFocusEvent* event) {
    // Qt starts a list on its first row only the first time it has the keyboard.
    QListView::focusInEvent(event);
    keepACurrentRow();
}

void FindingsListView::setModel(QAbstractItemModel* rows) {
    if (model()) disconnect(model(), &QAbstractItemModel::modelReset, this, &FindingsListView::keepACurrentRow);
    QListView::setModel(rows);
    // Rows made again (a patrol, a new order) while the list has the keyboard;
    // connected after the selection model, which drops the current row then.
    if (rows) connect(rows, &QAbstractItemModel::modelReset, this, &FindingsListView::keepACurrentRow);
}

void FindingsListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The row that takes the current one's place becomes current, as a
    // list of single selection does, rather than the row above it.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end &&
        end + 1 < model()->rowCount(parent) && selectionModel())
        selectionModel()->setCurrentIndex(model()->index(end + 1, current.column(), parent),
                                          QItemSelectionModel::NoUpdate);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void FindingsListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        relayout();
    }
}

}  // namespace varneth
