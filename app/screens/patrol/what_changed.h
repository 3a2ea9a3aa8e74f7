#pragma once

#include <vector>

#include "ui/kobbin_card.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class ShownRefresh;
class RealmFigures;
class WrappedLabel;

// From the second patrol on: the top-level changes since the previous
// patrol, headed by the newly appeared regions; items moved to the Trash
// since show at once as removed rows. Rows are made once and filled again on
// each change; follows the model only while shown. GUI thread.
class WhatChangedCard : public KobbinCard {
    Q_OBJECT
public:
    WhatChangedCard(AppModel& model, RealmFigures& figures, QWidget* parent = nullptr);
    void refresh();

private:
    AppModel& model_;
    RealmFigures& figures_;
    QLabel* title_;
    QWidget* regionsBox_;
    QVBoxLayout* regionsLayout_;
    std::vector<class RegionRowView*> regionRows_;
    WrappedLabel* empty_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    // Row i sits above divider i in the layout.
    std::vector<class ChangeRowView*> rows_;
    std::vector<QWidget*> dividers_;
    ShownRefresh* shown_;
};

}  // namespace varneth
