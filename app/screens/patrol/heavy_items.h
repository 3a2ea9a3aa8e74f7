#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/file_url.h"
#include "ui/kobbin_card.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class HandOff;
class ShownRefresh;
class HeavyItemRow;
class KobbinButton;
class RealmFigures;

// "The big stuff": the realm's heaviest items with what changed about each,
// five at first, all once expanded; a row reveals its item in the file
// manager once the item was seen standing below the realm's held folder. At
// most twenty items: their row widgets are made once and filled again on each
// change. Follows the model only while shown. GUI thread.
class HeavyItemsCard : public KobbinCard {
    Q_OBJECT
public:
    HeavyItemsCard(AppModel& model, RealmFigures& figures, QWidget* parent = nullptr);
    ~HeavyItemsCard() override;
    void refresh();
    bool isExpanded() const { return expanded_; }
    // Lists every item from now on; nothing folds it back while the page lives.
    void expand();

protected:
    bool event(QEvent* event) override;

private:
    void addRow();
    void prepareRows();
    void reveal(const std::string& relativePath);
    void followModel();
    // Looks at every item through the realm's held folder, off this thread,
    // while the card is shown.
    void lookAtItems();
    bool offersReveal(const std::string& relativePath) const;
    void showReveals();

    AppModel& model_;
    RealmFigures& figures_;
    QLabel* title_;
    class WrappedLabel* subtitle_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    // Row i sits above divider i in the layout.
    std::vector<HeavyItemRow*> rowViews_;
    std::vector<QWidget*> dividers_;
    KobbinButton* showAll_;
    bool expanded_ = false;
    ShownRefresh* shown_;
    bool preparing_ = false;
    std::unique_ptr<HandOff> looks_;
    // The items the last look found standing below the realm's held folder,
    // by path in the realm, each with the place looked at: only these offer
    // Reveal, and reveal that place.
    std::unordered_map<std::string, tessik::FileUrl> seen_;
    bool realmOpened_ = false;
};

}  // namespace varneth
