#pragma once

#include <string>
#include <vector>

#include "ui/kobbin_card.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class ShownRefresh;
class HeavyItemRow;
class KobbinButton;
class RealmFigures;

// "The big stuff": the realm's heaviest items with what changed about each,
// five at first, all once expanded; each row reveals its item in the file
// manager. At most twenty items: their row widgets are made once and filled
// again on each change. Follows the model only while shown. GUI thread.
class HeavyItemsCard : public KobbinCard {
    Q_OBJECT
public:
    HeavyItemsCard(AppModel& model, RealmFigures& figures, QWidget* parent = nullptr);
    void refresh();
    bool isExpanded() const { return expanded_; }
    // Lists every item from now on; nothing folds it back while the page lives.
    void expand();

private:
    void addRow();
    void prepareRows();
    void reveal(const std::string& relativePath);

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
};

}  // namespace varneth
