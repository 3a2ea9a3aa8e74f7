/*
 * Presents a scan session's visible nodes as a table, each row mapped through shownOrder_ to a
 * node index in the session. The constructor copies the visible order, computes the figures and
 * registers an observer. Every session change then arrives in apply. apply refreshes the file and
 * folder figures first, so largest_ is current. It then chooses a reset, a reorder that moves
 * persistent indexes, or dataChanged signals on the size column. data reads nodes only through
 * shownOrder_, so the rows stay as the views last saw them until a signal says otherwise.
 */
#include "screens/browse/browse_table_model.h"

#include <QIcon>

#include <algorithm>

#include "foundation/saturating.h"
#include "screens/browse/browse_icons.h"
#include "ui/look.h"

namespace varneth {

namespace {

// Column index used for every size-column dataChanged range and for the Size header's initial sort
// order.
constexpr int kSizeColumn = int(BrowseColumn::size);

}  // namespace

BrowseTableModel::BrowseTableModel(std::shared_ptr<tessik::ScanSession> session, QObject* parent)
    : QAbstractTableModel(parent), session_(std::move(session)) {
    // The order and figures are set before the observer is added, so the first batch of changes is
    // compared against them.
    const auto order = session_->visibleOrder();
    shownOrder_.assign(order.begin(), order.end());
    recountFiles();
    recountFolders();
    // The callback captures this; the destructor removes it, so the session is not left holding a
    // pointer to a destroyed model.
    observer_ = session_->addObserver([this](const tessik::ScanSession::Changes& changes) { apply(changes); });
}

BrowseTableModel::~BrowseTableModel() { session_->removeObserver(observer_); }

int BrowseTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no child rows.
    return parent.isValid() ? 0 : int(shownOrder_.size());
}

int BrowseTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kBrowseColumnCount; }

QVariant BrowseTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(shownOrder_.size())) return {};
    // The node is found through shownOrder_ rather than the session's current order, so row
    // numbers match what the views were last told.
    const tessik::ScanNode& n = session_->nodes()[shownOrder_[size_t(index.row())]];
    const auto column = BrowseColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case BrowseColumn::name: return QString::fromStdString(n.displayName());
                case BrowseColumn::size: return BrowsePresenter::sizeText(n.displaySize());
                case BrowseColumn::kind: return BrowsePresenter::kindLabel(n.entry().kind);
                case BrowseColumn::lastOpened: return BrowsePresenter::lastOpenedText(n.entry().dateLastOpened);
            }
            // A column outside the enum falls through to an empty value.
            return {};
        case Qt::DecorationRole:
            if (column == BrowseColumn::name) return BrowseIcons::icon(n.entry());
            return {};
        case Qt::ForegroundRole:
            if (column == BrowseColumn::kind || column == BrowseColumn::lastOpened)
                return currentLook().color(PaletteColor::ink, 0.64);
            return currentLook().color(PaletteColor::ink);
        case Qt::ToolTipRole:
            if (column == BrowseColumn::name) return QString::fromStdString(n.displayName());
            return {};
        case sizeRole: return qint64(n.displaySize());
        case computingRole: return n.isComputing();
        // largest_ is never below 1. It starts at 1, and recountFolders floors it at 1.
        case barFractionRole: return BrowsePresenter::barFraction(n.displaySize(), largest_);
        // Only nodes with an aggregate report a restricted count; others report 0.
        case restrictedRole: return qint64(n.aggregate() ? n.aggregate()->restrictedCount : 0);
        case validNameRole: return n.hasValidName();
        default: return {};
    }
}

QVariant BrowseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kBrowseColumnCount) return {};
    if (role == Qt::DisplayRole) return BrowsePresenter::columnTitle(BrowseColumn(section));
    // A first click on Size shows the largest first, as the table opens.
    if (role == Qt::InitialSortOrderRole)
        return section == kSizeColumn ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder);
    return {};
}

void BrowseTableModel::apply(const tessik::ScanSession::Changes& changes) {
    using S = tessik::ScanSession;
    // Kept so that a change of the largest size, which moves every bar, can refresh every row's
    // size column.
    const int64_t oldLargest = largest_;
    // Which rows are visible changes only with the list or the filter.
    if (changes.fields & (S::nodesChanged | S::filterTextChanged)) recountFiles();
    recountFolders();
    // followOrder can only permute rows, so a different row count needs a reset. For example, a
    // filter hiding 3 of 10 rows gives visibleCount 7 against 10 shown rows.
    if (changes.fields & S::nodesChanged ||
        (changes.orderChanged && session_->visibleCount() != shownOrder_.size())) {
        beginResetModel();
        const auto order = session_->visibleOrder();
        shownOrder_.assign(order.begin(), order.end());
        endResetModel();
    } else if (changes.orderChanged) {
        // Same set of rows in a new order: persistent indexes follow their nodes, so selection
        // survives a sort.
        followOrder();
        if (largest_ != oldLargest && !shownOrder_.empty())
            Q_EMIT dataChanged(index(0, kSizeColumn), index(rowCount() - 1, kSizeColumn));
    } else if (!changes.rows.empty()) {
        // A new largest changes every bar fraction, so every row's size column is signalled
        // instead of the changed rows alone.
        if (largest_ != oldLargest) {
            Q_EMIT dataChanged(index(0, kSizeColumn), index(rowCount() - 1, kSizeColumn));
        } else {
            // One signal per run of adjacent rows.
            size_t i = 0;
            // changes.rows is read in runs of consecutive values: rows {2,3,4,9} give one signal
            // for 2..4 and one for 9..9. A run whose last row lies beyond the shown rows is
            // skipped whole.
            while (i < changes.rows.size()) {
                size_t j = i;
                while (j + 1 < changes.rows.size() && changes.rows[j + 1] == changes.rows[j] + 1) ++j;
                if (changes.rows[j] < shownOrder_.size())
                    Q_EMIT dataChanged(index(int(changes.rows[i]), kSizeColumn), index(int(changes.rows[j]), kSizeColumn));
                i = j + 1;
            }
        }
    }
    // Sent after the rows and figures are updated, so listeners read the new totals() and
    // largestSize().
    Q_EMIT sessionChanged(changes.fields);
}

// The order of steps matters here. The node behind each persistent index is read from the old
// shownOrder_ before it is replaced. Each node's new row is then looked up through rowOfNode.
void BrowseTableModel::followOrder() {
    // Qt requires this signal before the rows move and before the persistent indexes are read.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    std::vector<uint32_t> nodesBefore;
    nodesBefore.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) nodesBefore.push_back(shownOrder_[size_t(i.row())]);
    const auto order = session_->visibleOrder();
    shownOrder_.assign(order.begin(), order.end());
    for (qsizetype k = 0; k < before.size(); ++k) {
        const std::optional<size_t> row = session_->rowOfNode(nodesBefore[size_t(k)]);
        // The column is kept. A node that no longer has a row gets an invalid index, which drops
        // it from the selection.
        after << (row ? index(int(*row), before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BrowseTableModel::recountFiles() {
    // From the session's arrays of sizes and folders: reading every node of
    // a large folder would take longer than a frame.
    const auto sizes = session_->nodeSizes();
    const auto folders = session_->folderIndices();
    // Rebuilt at the node count each time, since the node list may have changed.
    isFolder_.assign(sizes.size(), 0);
    for (const uint32_t i : folders) isFolder_[i] = 1;
    fileBytes_ = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (!isFolder_[i]) fileBytes_ = tessik::saturatingAdd(fileBytes_, sizes[i]);
    largestVisibleFile_ = 0;
    // The largest file counts visible rows only, because it sets the bar scale.
    for (const uint32_t i : session_->visibleOrder())
        if (!isFolder_[i]) largestVisibleFile_ = std::max(largestVisibleFile_, sizes[i]);
}

void BrowseTableModel::recountFolders() {
    const auto nodes = session_->nodes();
    const auto sizes = session_->nodeSizes();
    // Example: a largest visible file of 500, a visible folder of 2000 and a filtered-out folder
    // of 9000 give largest_ 2000. With no visible rows at all it stays 1.
    int64_t largest = std::max<int64_t>(1, largestVisibleFile_);
    int64_t bytes = fileBytes_;
    int64_t restricted = 0;
    computing_ = 0;
    for (const uint32_t i : session_->folderIndices()) {
        const tessik::ScanNode& folder = nodes[i];
        const int64_t size = sizes[i];
        // Only folders that have a row raise the largest size. Every folder adds to bytes,
        // restricted and computing_, so the footer covers the whole folder.
        if (session_->rowOfNode(i)) largest = std::max(largest, size);
        bytes = tessik::saturatingAdd(bytes, size);
        if (folder.aggregate()) restricted += folder.aggregate()->restrictedCount;
        if (folder.isComputing()) ++computing_;
    }
    largest_ = largest;
    // The node count covers every node, visible or not.
    totals_ = BrowsePresenter::totals(int64_t(nodes.size()), bytes, restricted);
}

}  // namespace varneth
