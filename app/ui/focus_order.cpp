/*
 * Builds the Tab chain from the widget tree as it is drawn, not in the order the widgets were
 * made. tabStops walks a root's layouts in item order, then the remaining child widgets sorted by
 * their top-left corner. It collects enabled tab-focus widgets that have no focus proxy, and it
 * skips hidden widgets and separate windows together with everything below them. move rebuilds
 * that chain on every call and steps the focus forward or back with wrap-round, then reveal
 * scrolls each enclosing scroll area until the new stop shows.
 */
#include "ui/focus_order.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace varneth::FocusOrder {

namespace {

bool isStop(const QWidget* widget) {
    // A widget with a focus proxy hands its focus on, so it is left out; the proxy is visited in
    // its own right.
    return widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

void visit(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen);

void visitLayout(QLayout* layout, QList<QWidget*>& stops, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) visit(widget, stops, seen);
        else if (QLayout* inner = item->layout()) visitLayout(inner, stops, seen);
    }
}

void visit(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen) {
    // seen keeps a widget that is reached both through a layout and as a child from being listed
    // twice; a hidden widget or a window cuts off its whole subtree.
    if (seen.contains(widget) || widget->isHidden() || widget->isWindow()) return;
    seen.insert(widget);
    if (isStop(widget)) stops.append(widget);
    // Layout items come first, so laid-out children keep their layout order; only the children the
    // layout did not place reach the sort below.
    if (QLayout* layout = widget->layout()) visitLayout(layout, stops, seen);
    // Children placed by hand (a splitter's panes, a scroll area's content,
    // a grid of chips): top to bottom, then leading to trailing.
    QList<QWidget*> rest;
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !seen.contains(w)) rest.append(w);
    // The stable sort keeps creation order among children that share a top-left corner; for
    // example a chip at (0,10) comes before panes at (0,40) and (200,40), which follow left to
    // right.
    std::stable_sort(rest.begin(), rest.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->geometry().topLeft(), pb = b->geometry().topLeft();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QWidget* child : rest) visit(child, stops, seen);
}

}  // namespace

QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    QSet<QWidget*> seen;
    if (!root) return stops;
    // The root is marked seen so it is never a stop in its own chain.
    seen.insert(root);
    if (QLayout* layout = root->layout()) visitLayout(layout, stops, seen);
    for (QObject* child : root->children())
        if (auto* w = qobject_cast<QWidget*>(child)) visit(w, stops, seen);
    return stops;
}

bool move(QWidget* window, bool next) {
    const QList<QWidget*> stops = tabStops(window);
    if (stops.isEmpty()) return false;
    // The stop the focus is in: the focused widget or the control holding it
    // (a table's viewport, a field inside a control).
    qsizetype at = -1;
    // Climbs from the focused widget until an ancestor is on the chain, stopping at the window; a
    // focus outside the chain leaves `at` at -1.
    for (QWidget* focus = QApplication::focusWidget(); focus && at < 0 && focus != window; focus = focus->parentWidget())
        at = stops.indexOf(focus);
    const qsizetype count = stops.size();
    // With 5 stops and the focus at 4, next gives (4+1)%5 = 0; with the focus at 0, back gives
    // (0+4)%5 = 4. With no stop found, next starts at the first stop and back at the last.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    reveal(stops[to]);
    return true;
}

void reveal(QWidget* stop) {
    // Each ancestor scroll area whose content holds the stop scrolls it into view with an 8-pixel
    // margin, innermost first, so nested areas all show it.
    for (QWidget* up = stop->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up); scroll && scroll->widget() && scroll->widget()->isAncestorOf(stop))
            scroll->ensureWidgetVisible(stop, 8, 8);
}

}  // namespace varneth::FocusOrder
