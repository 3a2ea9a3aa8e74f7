#pragma once

#include "shell/kobbin_card.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class KobbinButton;
class Revealer;

// "The big stuff": the realm's heaviest items with what changed about each,
// five at first, all once expanded; each row reveals its item in the file
// manager. At most twenty items, so the rows are made again on each change.
// GUI thread.
class HeavyItemsCard : public KobbinCard {
    Q_OBJECT
public:
    HeavyItemsCard(AppModel& model, QWidget* parent = nullptr);
    void refresh();
    bool isExpanded() const { return expanded_; }
    // Lists every item from now on; nothing folds it back while the page lives.
    void expand();
    // The realm's total is summed again only when the snapshot changes.
    void invalidateTotal() { totalValid_ = false; }

private:
    void reveal(const std::string& relativePath);

    AppModel& model_;
    QLabel* title_;
    class WrappedLabel* subtitle_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    KobbinButton* showAll_;
    bool expanded_ = false;
    bool totalValid_ = false;
    int64_t total_ = 0;
};

}  // namespace varneth
