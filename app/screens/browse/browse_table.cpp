#include "screens/browse/browse_table.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/haptics.h"
#include "model/platform.h"
#include "scan/scan_session.h"
#include "screens/browse/browse_presenter.h"
#include "screens/browse/browse_table_model.h"
#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/symbol_label.h"

namespace varneth {

namespace {

constexpr int kSpinner = 14;
constexpr int kSizeTextWidth = 72;
constexpr int kGap = 8;

void performGeneric(AppModel& model) {
    if (const auto& haptics = model.platform().haptics) haptics->perform(Haptics::Pattern::generic);
}

// A size bar on a row of `row` (opaque). The bar is read, so its fill stands
// out at 3:1 from the row and from its track: the fern fill made lighter or
// darker where the row (a chosen row's accent, say) would swallow it, and the
// ink track made fainter until the fill stands out from it too.
SizeCellDelegate::BarColours makeBarColours(const Look& look, const QColor& row) {
    constexpr double kLeast = 3.0;
    const QColor fill = look.readable(composite(look.color(PaletteColor::fern, 0.82), row), row, kLeast);
    double opacity = 0.45;
    QColor track = composite(look.color(PaletteColor::ink, opacity), row);
    // At no opacity the track is the row, which the fill already stands out from.
    while (opacity > 0 && contrastRatio(fill, track) < kLeast + 0.1) {
        opacity = std::max(0.0, opacity - 0.02);
        track = composite(look.color(PaletteColor::ink, opacity), row);
    }
    return {track, fill};
}

}  // namespace

SizeCellDelegate::SizeCellDelegate(QObject* parent) : QStyledItemDelegate(parent) { setLook(currentLook()); }

void SizeCellDelegate::setLook(const Look& look) {
    look_ = look;
    bars_.clear();
    // The rows the table draws in this look: plain (the base) and chosen (the
    // highlight), in the window in front and behind.
    const QPalette palette = paletteFor(look);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Highlight}) {
            const QColor row = look.onPaper(palette.color(group, role));
            if (std::none_of(bars_.begin(), bars_.end(), [&](const OnRow& on) { return on.row == row.rgba(); }))
                bars_.push_back({row.rgba(), makeBarColours(look, row)});
        }
}

SizeCellDelegate::BarColours SizeCellDelegate::barColours(const QColor& row) const {
    for (const OnRow& on : bars_)
        if (on.row == row.rgba()) return on.colours;
    // A row of a colour this look's palette does not give (a palette set on
    // the table by hand): worked out as it is drawn.
    return makeBarColours(look_, row);
}

void SizeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The selection and hover backdrop as the style draws it, then our content.
    QStyleOptionViewItem backdrop = option;
    initStyleOption(&backdrop, index);
    backdrop.text.clear();
    backdrop.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &backdrop, painter, widget);

    const Look& look = look_;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = selected ? option.palette.color(QPalette::HighlightedText) : look.color(PaletteColor::ink);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect area = option.rect.adjusted(6, 0, -6, 0);
    int x = area.left();
    if (index.data(BrowseTableModel::computingRole).toBool()) {
        const QRectF ring(x + 1.5, area.center().y() - kSpinner / 2.0 + 1.5, kSpinner - 3, kSpinner - 3);
        painter->setPen(QPen(look.color(PaletteColor::ink, 0.18), 2));
        painter->drawEllipse(ring);
        QPen arc(selected ? text : look.color(PaletteColor::ink, 0.64), 2);
        arc.setCapStyle(Qt::RoundCap);
        painter->setPen(arc);
        // Qt arcs run counter-clockwise from 3 o'clock, in sixteenths of a degree.
        painter->drawArc(ring, int((90 - phase_ * 360) * 16), -100 * 16);
        x += kSpinner + kGap;
    }
    QFont font = AppFonts::font(13, QFont::Normal, AppFonts::Design::monospacedDigits);
    painter->setFont(font);
    painter->setPen(text);
    const QRect textRect(x, area.top(), kSizeTextWidth, area.height());
    painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    x += kSizeTextWidth + kGap;
    const int barWidth = area.right() - x;
    if (barWidth > 4) {
        const QRectF track(x, area.center().y() - 2.5, barWidth, 5);
        QPainterPath clip;
        clip.addRoundedRect(track, 2, 2);
        painter->setClipPath(clip);
        const QColor behind = selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base);
        const BarColours colours = barColours(look.onPaper(behind));
        painter->fillRect(track, colours.track);
        const double fraction = index.data(BrowseTableModel::barFractionRole).toDouble();
        painter->fillRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), colours.fill);
    }
    painter->restore();
}

void PlainCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

QSize SizeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(12 + kSpinner + kGap + kSizeTextWidth + kGap + 80);
    return size;
}

BrowseTable::BrowseTable(AppModel& model, QWidget* parent)
    : QTableView(parent),
      app_(model),
      model_(new BrowseTableModel(model.session(), this)),
      sizeDelegate_(new SizeCellDelegate(this)),
      spinnerTimer_(new QTimer(this)),
      sortSection_(int(BrowseColumn::size)),
      sortOrder_(Qt::DescendingOrder) {
    setObjectName(QStringLiteral("browse.table"));
    setModel(model_);
    // Tab moves on to the next control; the arrows move between rows.
    setTabKeyNavigation(false);
    setItemDelegate(new PlainCellDelegate(this));
    setItemDelegateForColumn(int(BrowseColumn::size), sizeDelegate_);
    followLook(this, [this](const Look& look) {
        sizeDelegate_->setLook(look);
        viewport()->update();
    });
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(16, 16));
    setAlternatingRowColors(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFont(TextStyle::body());
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortSection_, sortOrder_);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(int(BrowseColumn::name), QHeaderView::Stretch);
    header->setSectionResizeMode(int(BrowseColumn::size), QHeaderView::Interactive);
    header->setSectionResizeMode(int(BrowseColumn::kind), QHeaderView::Interactive);
    header->setSectionResizeMode(int(BrowseColumn::lastOpened), QHeaderView::Interactive);
    resizeColumnsAsMade();
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);

    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (!fittingColumns_ && section != int(BrowseColumn::name)) columnsSizedByHand_ = true;
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &BrowseTable::applyHeaderSort);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) openFolder({&model_->node(index.row())});
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (QMenu* menu = makeContextMenu(position, this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(position));
        }
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (restoring_) return;
        performGeneric(app_);
        std::vector<tessik::FileUrl> items;
        for (const tessik::ScanNode* node : selectedNodes()) items.push_back(node->id());
        Q_EMIT selectionEdited(std::move(items));
    });
    if (model_->rowCount() > 0) shownFolder_ = app_.session()->currentDirectory();
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() < model_->rowCount()) currentItem_ = model_->node(current.row()).id();
    });
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        restoring_ = true;
        // The folder shown listed again (after a patrol, say): the place in it
        // is kept for the new rows. Another folder starts at its top.
        kept_.reset();
        const auto& folder = app_.session()->currentDirectory();
        if (folder && shownFolder_ && *folder == *shownFolder_) {
            kept_ = Place{verticalScrollBar()->value(), horizontalScrollBar()->value(), std::nullopt};
            // The session holds the new rows already: the current row's item
            // is the one noted when it became current.
            if (currentIndex().isValid()) kept_->current = currentItem_;
        }
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        restoring_ = false;
        const auto& folder = app_.session()->currentDirectory();
        // An empty list is the folder on its way, not yet shown.
        if (model_->rowCount() > 0 || !folder) shownFolder_ = folder;
        if (!kept_ || model_->rowCount() == 0) return;
        const Place place = *kept_;
        kept_.reset();
        if (place.current) {
            for (int row = 0, rows = model_->rowCount(); row < rows; ++row)
                if (model_->node(row).id() == *place.current) {
                    restoring_ = true;
                    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
                    restoring_ = false;
                    break;
                }
        }
        // The scroll bars learn the new rows' extent first.
        updateGeometries();
        verticalScrollBar()->setValue(place.vertical);
        horizontalScrollBar()->setValue(place.horizontal);
    });
    connect(model_, &BrowseTableModel::sessionChanged, this, [this] { followSpinners(); });

    spinnerTimer_->setInterval(80);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        sizeDelegate_->setSpinnerPhase(double(clock.elapsed() % 1000) / 1000.0);
        const int column = int(BrowseColumn::size);
        viewport()->update(QRect(columnViewportPosition(column), 0, columnWidth(column), viewport()->height()));
    });
    followSpinners();
}

void BrowseTable::resizeColumnsAsMade() {
    QHeaderView* header = horizontalHeader();
    header->resizeSection(int(BrowseColumn::size), 260);
    header->resizeSection(int(BrowseColumn::kind), 110);
    header->resizeSection(int(BrowseColumn::lastOpened), 130);
}

void BrowseTable::startAfresh(const std::vector<tessik::FileUrl>& selected) {
    sortSection_ = int(BrowseColumn::size);
    sortOrder_ = Qt::DescendingOrder;
    {
        const QSignalBlocker block(horizontalHeader());
        horizontalHeader()->setSortIndicator(sortSection_, sortOrder_);
    }
    fittingColumns_ = true;
    resizeColumnsAsMade();
    fittingColumns_ = false;
    columnsSizedByHand_ = false;
    fitColumns();
    restoring_ = true;
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    restoring_ = false;
    restoreSelection(selected);
    scrollToTop();
    horizontalScrollBar()->setValue(0);
}

bool BrowseTable::makeCurrent(const tessik::FileUrl& item) {
    for (int row = 0, rows = model_->rowCount(); row < rows; ++row) {
        if (!model_->node(row).id().samePath(item)) continue;
        const QModelIndex index = model_->index(row, 0);
        // Chosen as well, as the person's own move would: a chosen row
        // elsewhere would leave Down going on from a row not drawn chosen.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        return true;
    }
    return false;
}

void BrowseTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The ring goes round the whole list while no row is current, else round
    // the current row: all is drawn again, so none of it stays where it was.
    viewport()->update();
}

void BrowseTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void BrowseTable::fitColumns() {
    if (columnsSizedByHand_) return;
    // The name column (which takes what is left) keeps room for a name of a
    // few words before the size column's bar gives up any of its width.
    constexpr int nameRoom = 240, fullSize = 260, leastSize = 150;
    QHeaderView* header = horizontalHeader();
    const int rest = viewport()->width() - header->sectionSize(int(BrowseColumn::kind)) -
                     header->sectionSize(int(BrowseColumn::lastOpened)) - nameRoom;
    fittingColumns_ = true;
    header->resizeSection(int(BrowseColumn::size), std::clamp(rest, leastSize, fullSize));
    fittingColumns_ = false;
}

std::vector<const tessik::ScanNode*> BrowseTable::selectedNodes() const {
    std::vector<const tessik::ScanNode*> nodes;
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) nodes.push_back(&model_->node(index.row()));
    return nodes;
}

QMenu* BrowseTable::makeContextMenu(const QPoint& position, QWidget* parent) {
    const QModelIndex at = indexAt(position);
    if (!at.isValid()) return nullptr;
    // A right click on a chosen row acts on the whole choice, elsewhere on that row alone.
    std::vector<const tessik::ScanNode*> targets;
    if (selectionModel()->isRowSelected(at.row(), {})) targets = selectedNodes();
    else targets.push_back(&model_->node(at.row()));
    std::vector<tessik::FileUrl> items = BrowsePresenter::revealable(targets);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("browse.contextMenu"));
    if (!items.empty()) {
        QAction* reveal = menu->addAction(mnemonicSafe(BrowsePresenter::revealTitle()));
        reveal->setObjectName(QStringLiteral("browse.reveal"));
        connect(reveal, &QAction::triggered, this, [this, items = std::move(items)] {
            performGeneric(app_);
            app_.reveal(items);
        });
        menu->addSeparator();
    }
    // The orders a header click does not reach (and none of the header's
    // sections takes the keyboard): all four here, the rows' own checked.
    QMenu* orders = menu->addMenu(mnemonicSafe(BrowsePresenter::sortMenuTitle()));
    orders->setObjectName(QStringLiteral("browse.sortMenu"));
    orders->menuAction()->setObjectName(QStringLiteral("browse.sortBy"));
    auto* group = new QActionGroup(orders);
    const tessik::SortOrder shown = app_.session()->sortOrder();
    for (const tessik::SortOrder order : tessik::SortOrder::allCases()) {
        QAction* action = orders->addAction(mnemonicSafe(BrowsePresenter::sortTitle(order)));
        action->setObjectName(QStringLiteral("browse.sort.") + QString::fromUtf8(order.rawValue()));
        action->setCheckable(true);
        action->setChecked(order == shown);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, order] { chooseSortOrder(order); });
    }
    return menu;
}

void BrowseTable::chooseSortOrder(tessik::SortOrder order) {
    const std::optional<BrowsePresenter::SortIndicator> indicator = BrowsePresenter::indicatorFor(order);
    sortSection_ = indicator ? int(indicator->column) : -1;
    sortOrder_ = indicator && indicator->ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    {
        const QSignalBlocker block(horizontalHeader());
        horizontalHeader()->setSortIndicator(sortSection_, sortOrder_);
    }
    performGeneric(app_);
    app_.session()->setSortOrder(order);
}

void BrowseTable::restoreSelection(const std::vector<tessik::FileUrl>& items) {
    restoring_ = true;
    QItemSelection chosen;
    if (!items.empty()) {
        for (int row = 0, rows = model_->rowCount(); row < rows; ++row) {
            const tessik::FileUrl& id = model_->node(row).id();
            if (std::find(items.begin(), items.end(), id) != items.end())
                chosen.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
        }
    }
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    // The keyboard goes on from what is drawn chosen: the first chosen row
    // shown becomes the current one unless the current row is chosen already.
    const QModelIndex current = currentIndex();
    if (!chosen.isEmpty() && !(current.isValid() && selectionModel()->isRowSelected(current.row(), {}))) {
        int first = model_->rowCount();
        for (const QItemSelectionRange& range : chosen) first = std::min(first, range.top());
        // Where the table stands stays the caller's to say: no scroll to the row, now or when shown.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
    restoring_ = false;
}

void BrowseTable::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        // The row the keyboard is on, as the file manager opens it.
        const QModelIndex current = currentIndex();
        if (current.isValid() && openFolder({&model_->node(current.row())})) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    if ((event->key() == Qt::Key_Menu && plain) ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        const QModelIndex current = currentIndex();
        const QRect row = current.isValid() ? visualRect(current) : QRect();
        if (row.isValid()) {
            if (QMenu* menu = makeContextMenu(row.center(), this)) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(viewport()->mapToGlobal(QPoint(row.left() + 12, row.bottom())));
            }
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::ControlModifier)) {
        if (openFolder(selectedNodes())) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void BrowseTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!hasFocus()) return;
    // The keyboard's place: a ring around the current row, or around the
    // whole list while it has no row.
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    QRectF ring = QRectF(viewport()->rect());
    if (current.isValid()) {
        const QRect cell = visualRect(current);
        ring = QRectF(0, cell.top(), viewport()->width(), cell.height());
    }
    // On a chosen row the ring of the page's colour would vanish into the
    // accent fill: it takes the colour drawn on the accent, just inside the row.
    const Look look = currentLook();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        FocusRing::paint(painter, ring.adjusted(3, 1, -1, -1), 4, FocusRing::onAccentColor(look));
    else
        FocusRing::paint(painter, ring.adjusted(2, 0, 0, 0), 5, FocusRing::color(look));
}

void BrowseTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void BrowseTable::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

bool BrowseTable::openFolder(const std::vector<const tessik::ScanNode*>& nodes) {
    const std::optional<tessik::FileUrl> folder = BrowsePresenter::folderToOpen(nodes);
    if (!folder) return false;
    QTimer::singleShot(0, &app_, [session = app_.session(), url = *folder] {
        if (session) session->open(url);
    });
    return true;
}

void BrowseTable::applyHeaderSort(int section, Qt::SortOrder order) {
    const std::optional<tessik::SortOrder> wanted =
        BrowsePresenter::sortOrderFor(BrowseColumn(section), order == Qt::AscendingOrder);
    if (!wanted) {
        // Kind and Last Opened do not sort: the indicator stays where it was.
        QSignalBlocker block(horizontalHeader());
        horizontalHeader()->setSortIndicator(sortSection_, sortOrder_);
        return;
    }
    sortSection_ = section;
    sortOrder_ = order;
    performGeneric(app_);
    app_.session()->setSortOrder(*wanted);
}

void BrowseTable::followSpinners() {
    const bool spin = model_->anyComputing() && Animations::enabled();
    if (spin && !spinnerTimer_->isActive()) spinnerTimer_->start();
    if (!spin) spinnerTimer_->stop();
}

}  // namespace varneth
