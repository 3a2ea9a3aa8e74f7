#include "screens/browse/browse_table_model.h"

#include <QIcon>

#include "screens/browse/browse_icons.h"
#include "screens/browse/browse_presenter.h"
#include "shell/look.h"

namespace varneth {

namespace {

constexpr int kSizeColumn = int(BrowseColumn::size);

}  // namespace

BrowseTableModel::BrowseTableModel(std::shared_ptr<tessik::ScanSession> session, QObject* parent)
    : QAbstractTableModel(parent), session_(std::move(session)) {
    const auto order = session_->visibleOrder();
    shownOrder_.assign(order.begin(), order.end());
    recount();
    observer_ = session_->addObserver([this](const tessik::ScanSession::Changes& changes) { apply(changes); });
}

BrowseTableModel::~BrowseTableModel() { session_->removeObserver(observer_); }

int BrowseTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shownOrder_.size());
}

int BrowseTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kBrowseColumnCount; }

QVariant BrowseTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(shownOrder_.size())) return {};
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
        case barFractionRole: return BrowsePresenter::barFraction(n.displaySize(), largest_);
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
    const int64_t oldLargest = largest_;
    if (changes.fields & S::nodesChanged ||
        (changes.orderChanged && session_->visibleCount() != shownOrder_.size())) {
        beginResetModel();
        const auto order = session_->visibleOrder();
        shownOrder_.assign(order.begin(), order.end());
        recount();
        endResetModel();
    } else if (changes.orderChanged) {
        recount();
        followOrder();
        if (largest_ != oldLargest && !shownOrder_.empty())
            Q_EMIT dataChanged(index(0, kSizeColumn), index(rowCount() - 1, kSizeColumn));
    } else if (!changes.rows.empty()) {
        recount();
        if (largest_ != oldLargest) {
            Q_EMIT dataChanged(index(0, kSizeColumn), index(rowCount() - 1, kSizeColumn));
        } else {
            // One signal per run of adjacent rows.
            size_t i = 0;
            while (i < changes.rows.size()) {
                size_t j = i;
                while (j + 1 < changes.rows.size() && changes.rows[j + 1] == changes.rows[j] + 1) ++j;
                if (changes.rows[j] < shownOrder_.size())
                    Q_EMIT dataChanged(index(int(changes.rows[i]), kSizeColumn), index(int(changes.rows[j]), kSizeColumn));
                i = j + 1;
            }
        }
    } else if (changes.fields & S::nodeSizesChanged) {
        recount();
    }
    Q_EMIT sessionChanged(changes.fields);
}

void BrowseTableModel::followOrder() {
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
        after << (row ? index(int(*row), before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BrowseTableModel::recount() {
    largest_ = BrowsePresenter::largestVisibleSize(*session_);
    computing_ = 0;
    for (const tessik::ScanNode& n : session_->nodes())
        if (n.isComputing()) ++computing_;
}

}  // namespace varneth
