/*
 * List model of review findings. rowById_ maps each finding id to its row, and the tick,
 * why-expanded, existence and height caches are all keyed by id, so they follow a finding when
 * rows are removed. setRows compares the new list with the old. A strict subsequence removes runs
 * of rows, the same list repaints every row, and anything else resets. Delegates read rowView and
 * the height cache, and the tick and why setters emit narrow dataChanged signals.
 */
#include "screens/findings/findings_list_model.h"

#include <sys/stat.h>

#include <algorithm>

namespace varneth {

namespace {

// lstat does not follow symbolic links, so a link whose target is gone still counts as present.
bool itemExists(const tessik::FileUrl& url) {
    struct stat info {};
    return ::lstat(url.path().c_str(), &info) == 0;
}

}  // namespace

// exists_ defaults to the lstat check; exists() treats an empty exists_ as present.
FindingsListModel::FindingsListModel(QObject* parent) : QAbstractListModel(parent), exists_(itemExists) {}

int FindingsListModel::rowOf(const std::string& id) const {
    auto it = rowById_.find(id);
    return it == rowById_.end() ? -1 : it->second;
}

void FindingsListModel::setRows(std::vector<tessik::ReviewFinding> rows, bool sameFindings) {
    // The existence of an item is asked again whenever the findings change,
    // and with it the row's height.
    if (!sameFindings) {
        existsCache_.clear();
        heights_.clear();
    }
    // The same findings less some, in the same order: remove those rows only.
    bool subsequence = rows.size() <= rows_.size();
    if (subsequence) {
        size_t j = 0;
        for (size_t i = 0; i < rows_.size() && j < rows.size(); ++i)
            if (rows_[i] == rows[j]) ++j;
        subsequence = j == rows.size();
    }
    if (subsequence && rows.size() != rows_.size()) {
        size_t j = 0;
        int row = 0;
        // Old [A,B,C,D] with new [A,D]: row 1 mismatches, and the run extends over C because C is
        // not D. Rows 1..2 are removed in one signal. row is not advanced, since D has moved into
        // row 1 and matches next.
        while (size_t(row) < rows_.size()) {
            if (j < rows.size() && rows_[size_t(row)] == rows[j]) {
                ++j;
                ++row;
                continue;
            }
            // A run of rows to drop.
            int last = row;
            while (size_t(last + 1) < rows_.size() && !(j < rows.size() && rows_[size_t(last + 1)] == rows[j])) ++last;
            beginRemoveRows(QModelIndex(), row, last);
            rows_.erase(rows_.begin() + row, rows_.begin() + last + 1);
            endRemoveRows();
        }
    } else if (subsequence) {
        // Same length and every row equal: no structure changes, only a repaint. rows_ keeps its
        // equal values.
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
    } else {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // Rebuilt on every path, because removals and resets shift row numbers.
    rowById_.clear();
    rowById_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) rowById_.emplace(rows_[i].id, int(i));
}

void FindingsListModel::emitAllChanged() {
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

// A cached height counts only if the width, review-only mode and why-state all match those stored
// with it; otherwise the delegate must measure again.
std::optional<int> FindingsListModel::cachedHeight(int row, int width) const {
    auto it = heights_.find(rows_[size_t(row)].id);
    if (it == heights_.end() || it->second.width != width || it->second.reviewOnly != reviewOnly_ ||
        it->second.showingWhy != isShowingWhy(row))
        return std::nullopt;
    return it->second.height;
}

void FindingsListModel::cacheHeight(int row, int width, int height) const {
    // Stored with the conditions it was measured under, so any later change of them misses in
    // cachedHeight.
    heights_[rows_[size_t(row)].id] = {width, height, reviewOnly_, isShowingWhy(row)};
}

void FindingsListModel::setReviewOnly(bool on) {
    if (reviewOnly_ == on) return;
    // Review-only changes every row's view, so every row is signalled.
    reviewOnly_ = on;
    emitAllChanged();
}

void FindingsListModel::setSelectedIds(const std::unordered_set<std::string>& ids) {
    std::vector<int> changed;
    // Collects rows whose tick flips in either direction; ids with no row are skipped.
    for (const std::string& id : selected_)
        if (!ids.count(id))
            if (int row = rowOf(id); row >= 0) changed.push_back(row);
    for (const std::string& id : ids)
        if (!selected_.count(id))
            if (int row = rowOf(id); row >= 0) changed.push_back(row);
    selected_ = ids;
    // One signal for the span of changed rows: ticking thousands at once
    // must not queue thousands of repaints.
    if (!changed.empty()) {
        // Rows 3 and 900 changing give one signal spanning 3..900.
        const auto [low, high] = std::minmax_element(changed.begin(), changed.end());
        Q_EMIT dataChanged(index(*low), index(*high), {Qt::CheckStateRole});
    }
}

void FindingsListModel::setTicked(const std::vector<std::string>& ids, bool ticked) {
    int low = -1;
    int high = -1;
    for (const std::string& id : ids) {
        // Only ids whose membership really changes count, so ticking an already ticked id neither
        // moves the span nor signals.
        const bool changed = ticked ? selected_.insert(id).second : selected_.erase(id) > 0;
        if (!changed) continue;
        if (int row = rowOf(id); row >= 0) {
            low = low < 0 ? row : std::min(low, row);
            high = std::max(high, row);
        }
    }
    if (low >= 0) Q_EMIT dataChanged(index(low), index(high), {Qt::CheckStateRole});
}

bool FindingsListModel::isSelected(int row) const { return selected_.count(rows_[size_t(row)].id) > 0; }

void FindingsListModel::toggleWhy(int row) {
    const std::string& id = rows_[size_t(row)].id;
    // erase returns 0 when the id was absent, and the id is then inserted: a toggle.
    if (!showingWhy_.erase(id)) showingWhy_.insert(id);
    // The row's height changes with it.
    Q_EMIT dataChanged(index(row), index(row), {Qt::SizeHintRole, Qt::DisplayRole});
}

bool FindingsListModel::isShowingWhy(int row) const { return showingWhy_.count(rows_[size_t(row)].id) > 0; }

bool FindingsListModel::exists(int row) const {
    const tessik::ReviewFinding& finding = rows_[size_t(row)];
    auto it = existsCache_.find(finding.id);
    // Existence is asked once per id and kept until setRows is called with sameFindings false.
    if (it != existsCache_.end()) return it->second;
    const bool there = exists_ ? exists_(finding.url) : true;
    existsCache_.emplace(finding.id, there);
    return there;
}

FindingRowView FindingsListModel::rowView(int row) const {
    // Combines the finding with the review-only mode, tick, existence and why state into the
    // presenter's row view.
    return FindingRowPresenter::present(rows_[size_t(row)], reviewOnly_, isSelected(row), exists(row),
                                        isShowingWhy(row));
}

int FindingsListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FindingsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const tessik::ReviewFinding& finding = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(finding.url.lastPathComponent());
    case Qt::AccessibleTextRole:
        return QStringLiteral("Select ") + QString::fromStdString(finding.url.lastPathComponent());
    // The tick is read from selected_ by id, so it survives row removals.
    case Qt::CheckStateRole: return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

}  // namespace varneth
