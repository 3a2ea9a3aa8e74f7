#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractListModel>

#include "model/realm_item_looks.h"
#include "review/review_finding.h"
#include "screens/patrol/finding_row_geometry.h"
#include "screens/patrol/findings_card_presenter.h"

namespace tessik {
class OwnerQueue;
class WorkExecutor;
}  // namespace tessik

namespace varneth {

class HandOff;

// The listed findings of the card, in the order the card's choices give.
// Ticks, Review Only and open disclosures change rows in place (dataChanged);
// findings that leave the list are removed row by row while the rest keep
// their order; only a new order or filter makes the list again.
class FindingsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // What stands at the items' places, looked at together for the rows drawn,
    // once per row until the list asks again (askExistenceAgain) or the rows
    // change. It runs on the executor, never while a row is painted: a hung
    // mount must not hold the window.
    using Look = std::function<std::vector<ItemState>(const std::vector<tessik::FileUrl>& urls)>;

    explicit FindingsListModel(QObject* parent = nullptr);
    ~FindingsListModel() override;

    // Without one nothing is looked at and every row reads as there.
    void setLook(Look look) { look_ = std::move(look); }
    // Where the questions are asked; without one they wait for ask().
    void useExecutor(std::shared_ptr<tessik::WorkExecutor> executor, std::shared_ptr<tessik::OwnerQueue> mainQueue);
    // Asks now about the rows drawn since the last questions went out.
    void ask();
    using Findings = std::shared_ptr<const std::vector<tessik::ReviewFinding>>;
    // The rows are `findings` at the positions of `order`, so a new order or
    // filter copies no finding. `sameFindings`: only the order or the filter
    // changed, so what was learnt about each item still holds.
    void setRows(Findings findings, std::vector<size_t> order, bool sameFindings = false);
    // A list of its own, for tests and callers that keep it.
    void setRows(std::vector<tessik::ReviewFinding> rows, bool sameFindings = false);
    std::vector<tessik::ReviewFinding> rows() const;
    // The rows as positions in the findings given to setRows.
    const std::vector<size_t>& order() const { return order_; }
    const tessik::ReviewFinding& finding(int row) const { return (*findings_)[order_[size_t(row)]]; }
    // The row of a finding id, or -1.
    int rowOf(const std::string& id) const;

    void setReviewOnly(bool on);
    bool reviewOnly() const { return reviewOnly_; }
    // Ticks from the card's selection; only rows whose tick changed are redrawn.
    void setSelectedIds(const std::unordered_set<std::string>& ids);
    // Ticks or unticks a few ids without comparing the whole selection.
    void setTicked(const std::vector<std::string>& ids, bool ticked);
    bool isSelected(int row) const;
    void toggleWhy(int row);
    bool isShowingWhy(int row) const;
    // What is known of the row's item; a row drawn in a new round also has
    // its item asked about, the answer arriving later (existenceChanged).
    ItemState state(int row) const;
    bool exists(int row) const { return state(row) == ItemState::there; }
    // Rows drawn from now on ask again whether their item is there: the rows
    // came into view, or the page or its window was shown again. Each drawn
    // row asks once, so only the rows in view are asked.
    void askExistenceAgain() { ++existenceRound_; }
    // What another look (a tick's, the Trash button's) found of a finding's
    // item: its row says so now.
    void noteState(const std::string& id, ItemState state);
    // What was last learnt of the row's item without asking; a row never
    // drawn counts as there.
    ItemState knownState(int row) const;
    bool knownExistence(int row) const { return knownState(row) == ItemState::there; }

    // The row's layout at `width` in its present state, if known; the same
    // findings re-sorted or filtered are not measured again.
    const FindingRowGeometry* cachedGeometry(int row, int width) const;
    void cacheGeometry(int row, int width, const FindingRowGeometry& geometry) const;

    // Everything the delegate draws for a row; asks whether its item is there.
    FindingRowView rowView(int row) const;
    // The same from what is known, for measuring rows not in view.
    FindingRowView rowViewAsKnown(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    // A row's item came or went since it was last drawn; its height may change.
    // Emitted while drawing: connect queued.
    void existenceChanged(int row) const;
    // A look held the realm's folder, or could not.
    void realmSeen(bool held) const;

private:
    void emitAllChanged();

    Findings findings_ = std::make_shared<const std::vector<tessik::ReviewFinding>>();
    std::vector<size_t> order_;
    std::unordered_map<std::string, int> rowById_;
    std::unordered_set<std::string> selected_;
    std::unordered_set<std::string> showingWhy_;
    struct Known {
        ItemState state = ItemState::there;
        unsigned round = 0;
    };
    mutable std::unordered_map<std::string, Known> existsCache_;
    // Items to ask about, by finding id, with the round they were drawn in.
    struct Question {
        std::string id;
        tessik::FileUrl url;
        unsigned round = 0;
    };
    mutable std::vector<Question> questions_;
    mutable std::unordered_map<std::string, unsigned> askedRound_;
    mutable bool askPosted_ = false;
    std::unique_ptr<HandOff> asks_;
    unsigned existenceRound_ = 1;
    // Counts the settings of the rows: an answer lands only on the rows it
    // was asked of.
    unsigned rowsSet_ = 0;
    struct Measured {
        int width = 0;
        bool reviewOnly = false;
        bool showingWhy = false;
        ItemState state = ItemState::there;
        FindingRowGeometry geometry;
    };
    mutable std::unordered_map<std::string, Measured> measured_;
    Look look_;
    bool reviewOnly_ = true;
};

}  // namespace varneth
