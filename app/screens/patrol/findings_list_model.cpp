#include "screens/patrol/findings_list_model.h"

#include <algorithm>

#include <QMetaObject>

#include "model/hand_off.h"

namespace varneth {

FindingsListModel::FindingsListModel(QObject* parent) : QAbstractListModel(parent) {}

FindingsListModel::~FindingsListModel() = default;

void FindingsListModel::useExecutor(std::shared_ptr<tessik::WorkExecutor> executor,
                                    std::shared_ptr<tessik::OwnerQueue> mainQueue) {
    asks_ = std::make_unique<HandOff>(std::move(executor), std::move(mainQueue));
}

void FindingsListModel::ask() {
    askPosted_ = false;
    if (questions_.empty()) return;
    std::vector<Question> questions = std::exchange(questions_, {});
    auto answer = [this, rowsSet = rowsSet_](std::vector<Question> asked, std::vector<ItemState> states) {
        // Asked of rows set before (another realm's, say, whose findings may
        // share ids with these): it tells nothing of these rows or their realm.
        if (rowsSet != rowsSet_) return;
        for (size_t i = 0; i < asked.size() && i < states.size(); ++i) {
            const int row = rowOf(asked[i].id);
            if (row < 0) continue;
            auto it = existsCache_.find(asked[i].id);
            // Rows never answered were drawn as there.
            const ItemState before = it == existsCache_.end() ? ItemState::there : it->second.state;
            existsCache_[asked[i].id] = {states[i], asked[i].round};
            if (before != states[i]) {
                Q_EMIT dataChanged(index(row), index(row));
                Q_EMIT existenceChanged(row);
            }
        }
        // One hold for all of them: its outcome is every item's.
        if (!states.empty() && look_) Q_EMIT realmSeen(states.front() != ItemState::realmAway);
    };
    std::vector<tessik::FileUrl> urls;
    urls.reserve(questions.size());
    for (const Question& q : questions) urls.push_back(q.url);
    if (!look_) {
        answer(std::move(questions), std::vector<ItemState>(urls.size(), ItemState::there));
        return;
    }
    if (!asks_) {
        // Nowhere else to ask: here, but still never inside a paint.
        std::vector<ItemState> states = look_(urls);
        answer(std::move(questions), std::move(states));
        return;
    }
    // One look for every row drawn since the last: the realm's folder is
    // held once for all of them.
    asks_->run([look = look_, urls = std::move(urls)] { return look(urls); },
               [answer, questions = std::move(questions)](std::vector<ItemState> states) mutable {
                   answer(std::move(questions), std::move(states));
               });
}

int FindingsListModel::rowOf(const std::string& id) const {
    auto it = rowById_.find(id);
    return it == rowById_.end() ? -1 : it->second;
}

void FindingsListModel::setRows(std::vector<tessik::ReviewFinding> rows, bool sameFindings) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    setRows(std::make_shared<const std::vector<tessik::ReviewFinding>>(std::move(rows)), std::move(order), sameFindings);
}

std::vector<tessik::ReviewFinding> FindingsListModel::rows() const {
    std::vector<tessik::ReviewFinding> listed;
    listed.reserve(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) listed.push_back(finding(int(i)));
    return listed;
}

void FindingsListModel::setRows(Findings findings, std::vector<size_t> order, bool sameFindings) {
    if (!findings) findings = std::make_shared<const std::vector<tessik::ReviewFinding>>();
    // A rebuilt list asks again whether each item it draws is there; the
    // sizes learnt stay while the findings do.
    askExistenceAgain();
    ++rowsSet_;
    // Questions not yet sent are of the rows before; the rows drawn from
    // now on ask their own.
    questions_.clear();
    if (!sameFindings) {
        existsCache_.clear();
        askedRound_.clear();
        measured_.clear();
    }
    const auto fresh = [&](size_t j) -> const tessik::ReviewFinding& { return (*findings)[order[j]]; };
    // The same findings less some, in the same order: remove those rows only.
    bool subsequence = order.size() <= order_.size();
    if (subsequence) {
        size_t j = 0;
        for (size_t i = 0; i < order_.size() && j < order.size(); ++i)
            if (finding(int(i)) == fresh(j)) ++j;
        subsequence = j == order.size();
    }
    if (subsequence && order.size() != order_.size()) {
        // The kept rows are renumbered onto the new list as the others go.
        size_t j = 0;
        int row = 0;
        while (size_t(row) < order_.size()) {
            if (j < order.size() && finding(row) == fresh(j)) {
                ++j;
                ++row;
                continue;
            }
            // A run of rows to drop.
            int last = row;
            while (size_t(last + 1) < order_.size() && !(j < order.size() && finding(last + 1) == fresh(j))) ++last;
            beginRemoveRows(QModelIndex(), row, last);
            order_.erase(order_.begin() + row, order_.begin() + last + 1);
            endRemoveRows();
        }
        findings_ = std::move(findings);
        order_ = std::move(order);
    } else if (subsequence) {
        findings_ = std::move(findings);
        order_ = std::move(order);
        emitAllChanged();
    } else {
        beginResetModel();
        findings_ = std::move(findings);
        order_ = std::move(order);
        endResetModel();
    }
    rowById_.clear();
    rowById_.reserve(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) rowById_.emplace(finding(int(i)).id, int(i));
}

void FindingsListModel::emitAllChanged() {
    if (!order_.empty()) Q_EMIT dataChanged(index(0), index(int(order_.size()) - 1));
}

const FindingRowGeometry* FindingsListModel::cachedGeometry(int row, int width) const {
    auto it = measured_.find(finding(row).id);
    if (it == measured_.end() || it->second.width != width || it->second.reviewOnly != reviewOnly_ ||
        it->second.showingWhy != isShowingWhy(row) || it->second.state != knownState(row))
        return nullptr;
    return &it->second.geometry;
}

void FindingsListModel::cacheGeometry(int row, int width, const FindingRowGeometry& geometry) const {
    measured_[finding(row).id] = {width, reviewOnly_, isShowingWhy(row), knownState(row), geometry};
}

void FindingsListModel::setReviewOnly(bool on) {
    if (reviewOnly_ == on) return;
    reviewOnly_ = on;
    emitAllChanged();
}

void FindingsListModel::setSelectedIds(const std::unordered_set<std::string>& ids) {
    std::vector<int> changed;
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
        const auto [low, high] = std::minmax_element(changed.begin(), changed.end());
        Q_EMIT dataChanged(index(*low), index(*high), {Qt::CheckStateRole});
    }
}

void FindingsListModel::setTicked(const std::vector<std::string>& ids, bool ticked) {
    int low = -1;
    int high = -1;
    for (const std::string& id : ids) {
        const bool changed = ticked ? selected_.insert(id).second : selected_.erase(id) > 0;
        if (!changed) continue;
        if (int row = rowOf(id); row >= 0) {
            low = low < 0 ? row : std::min(low, row);
            high = std::max(high, row);
        }
    }
    if (low >= 0) Q_EMIT dataChanged(index(low), index(high), {Qt::CheckStateRole});
}

bool FindingsListModel::isSelected(int row) const { return selected_.count(finding(row).id) > 0; }

void FindingsListModel::toggleWhy(int row) {
    const std::string& id = finding(row).id;
    if (!showingWhy_.erase(id)) showingWhy_.insert(id);
    // The row's height changes with it.
    Q_EMIT dataChanged(index(row), index(row), {Qt::SizeHintRole, Qt::DisplayRole});
}

bool FindingsListModel::isShowingWhy(int row) const { return showingWhy_.count(finding(row).id) > 0; }

ItemState FindingsListModel::state(int row) const {
    const tessik::ReviewFinding& finding = this->finding(row);
    auto it = existsCache_.find(finding.id);
    if (it != existsCache_.end() && it->second.round == existenceRound_) return it->second.state;
    // Asked once per round; the rows drawn in one paint go out together,
    // after it.
    unsigned& asked = askedRound_[finding.id];
    if (asked != existenceRound_) {
        asked = existenceRound_;
        questions_.push_back({finding.id, finding.url, existenceRound_});
        if (!askPosted_) {
            askPosted_ = true;
            auto* self = const_cast<FindingsListModel*>(this);
            QMetaObject::invokeMethod(self, [self] { self->ask(); }, Qt::QueuedConnection);
        }
    }
    return it == existsCache_.end() ? ItemState::there : it->second.state;
}

ItemState FindingsListModel::knownState(int row) const {
    // Rows never drawn are measured as there; drawing one asks.
    auto it = existsCache_.find(finding(row).id);
    return it == existsCache_.end() ? ItemState::there : it->second.state;
}

void FindingsListModel::noteState(const std::string& id, ItemState state) {
    const int row = rowOf(id);
    if (row < 0) return;
    const ItemState before = knownState(row);
    existsCache_[id] = {state, existenceRound_};
    askedRound_[id] = existenceRound_;
    Q_EMIT dataChanged(index(row), index(row));
    if (before != state) Q_EMIT existenceChanged(row);
}

FindingRowView FindingsListModel::rowView(int row) const {
    return FindingRowPresenter::present(finding(row), reviewOnly_, isSelected(row), state(row), isShowingWhy(row));
}

FindingRowView FindingsListModel::rowViewAsKnown(int row) const {
    return FindingRowPresenter::present(finding(row), reviewOnly_, isSelected(row), knownState(row),
                                        isShowingWhy(row));
}

int FindingsListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }

QVariant FindingsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= order_.size()) return {};
    const tessik::ReviewFinding& finding = this->finding(index.row());
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(finding.url.lastPathComponent());
    case Qt::AccessibleTextRole:
        return QStringLiteral("Select ") + QString::fromStdString(finding.url.lastPathComponent());
    case Qt::CheckStateRole: return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

}  // namespace varneth
