#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "review/findings_selection.h"
#include "screens/common/trash_confirmations.h"
#include "screens/patrol/findings_card_presenter.h"
#include "screens/patrol/ticked_tally.h"
#include "ui/kobbin_card.h"

template <typename T>
class QFuture;
class QLabel;
class QMenu;

namespace varneth {

class AppModel;
class FindingRowDelegate;
class FindingsListModel;
class FindingsListView;
class HandOff;
class KobbinButton;
class PagePicker;
class SymbolLabelView;
class WrappedLabel;
struct ItemSeen;
struct PageContext;
struct SceneContext;

// What the last patrol suggests reclaiming: sorted, filtered and ticked here;
// moved to the Trash only through the confirmations.
class FindingsCard : public KobbinCard {
    Q_OBJECT
public:
    FindingsCard(const SceneContext& scene, QWidget* parent = nullptr);
    ~FindingsCard() override;

    void refresh();
    const tessik::FindingsSelection& selection() const { return selection_; }
    // The ticked findings still listed, as the bar counts them.
    const TickedTally& tally() const { return tally_; }
    const FindingsCardChoices& choices() const { return choices_; }
    FindingsListView* listView() const { return list_; }
    FindingsListModel* listModel() const { return listModel_; }
    // A review waits for its confirmation.
    const std::optional<PendingTrashReview>& pendingReview() const { return pending_; }

    // What the controls do; the tests and the screen renderer call them too.
    void chooseSort(tessik::FindingsSort sort);
    void chooseFilter(std::optional<tessik::ReviewFinding::Reason> reason);
    void toggleRow(int row);
    void revealRow(int row);
    void trashRow(int row);
    void toggleWhy(int row);

private:
    // The sections, top to bottom; each is made with its controls and returned
    // for the card's column.
    QWidget* buildHeader();
    QWidget* buildControls();
    QWidget* buildEmptyNote();
    QWidget* buildList();
    QWidget* buildBatchBar();
    // What the controls, the list and its rows ask for.
    void connectControls();
    void connectList();
    // New findings and a change of Review Only show again.
    void followModel();
    // The title, subtitle and sort segments, which never change.
    void showFixedTexts();
    // The filter menu's items, which never change; which one is in force is refreshed.
    void buildFilterMenu();

    void rebuildRows(bool sameFindings = false);
    // Ticks the findings at these positions of the list the card shows.
    void tickAll(std::vector<size_t> positions);
    void clearTicks();
    // Findings by id of the model's list, for ticks arriving over several turns.
    const tessik::ReviewFinding* listed(const std::string& id) const;
    void askBatch();
    // The keyboard goes on from the first ticked row as a batch `move` takes
    // the ticked rows away: on the row that takes their place, shown once moved.
    void keepKeyboardThrough(QFuture<void> move);
    void askUnlock();
    void showRowMenu(int row, QPoint global);

    // Looks at the findings' items from the active realm's folder, held once
    // for all of them on the executor, never through whatever stands at its
    // path; each row then shows what was found, and `then` learns it too.
    // Looks are answered in the order they were asked.
    using Seen = std::function<void(const tessik::ReviewFinding& finding, const ItemSeen& seen)>;
    void lookAt(std::vector<tessik::ReviewFinding> findings, Seen then);
    // A tick's look: the identity a batch move holds the item to.
    void lookAtTicked(std::vector<tessik::ReviewFinding> findings);
    // Runs `step` once every look asked so far has been answered.
    void afterLooks(std::function<void()> step);
    // What the rows' own looks use: the active realm's access as it is now.
    void followActiveAccess();
    // The rows look again at their items as they are drawn.
    void lookAgain();
    // A look held the realm's folder or could not: where the last look at
    // the folders thought otherwise, the sidebar is told at once.
    void realmSeen(bool held);
    void confirmTrash(const tessik::ReviewFinding& finding, const tessik::FileIdentity& identity);

    const SceneContext& scene_;
    AppModel& model_;
    FindingsCardChoices choices_;
    // Ticks read nothing on the GUI thread: each item's identity comes from
    // the tick's look.
    tessik::FindingsSelection selection_ = tessik::FindingsSelection::readLater();
    TickedTally tally_;
    std::optional<PendingTrashReview> pending_;
    FindingsCardView view_;
    // A select-all still ticking stops when the selection is cleared.
    unsigned tickGeneration_ = 0;
    std::unordered_map<std::string, size_t> listedIndex_;
    // The model's findings as the list shows them.
    std::shared_ptr<const std::vector<tessik::ReviewFinding>> findings_;
    std::unique_ptr<HandOff> looks_;
    int pendingLooks_ = 0;
    // Whether the last look at the folders found the active realm's.
    bool realmOpened_ = true;

    QLabel* title_ = nullptr;
    WrappedLabel* subtitle_ = nullptr;
    QWidget* controls_ = nullptr;
    PagePicker* sort_ = nullptr;
    KobbinButton* filter_ = nullptr;
    QMenu* filterMenu_ = nullptr;
    KobbinButton* selectAll_ = nullptr;
    KobbinButton* selectKind_ = nullptr;
    KobbinButton* clear_ = nullptr;
    SymbolLabelView* empty_ = nullptr;
    FindingsListView* list_ = nullptr;
    FindingsListModel* listModel_ = nullptr;
    FindingRowDelegate* delegate_ = nullptr;
    QWidget* batchBar_ = nullptr;
    QLabel* batchSummary_ = nullptr;
    KobbinButton* batchButton_ = nullptr;
    KobbinButton* unlock_ = nullptr;
};

// The findings card of the patrol page: what the last patrol suggests
// reclaiming, with ticks, sorting, filters and the batch bar.
QWidget* makeFindingsCard(const PageContext& context, QWidget* parent);

}  // namespace varneth
