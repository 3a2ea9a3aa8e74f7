#pragma once

#include <vector>

#include "review/region_herald.h"
#include "shell/kobbin_card.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;

// From the second patrol on: the top-level changes since the previous
// patrol, headed by the newly appeared regions; items moved to the Trash
// since show at once as removed rows. GUI thread.
class WhatChangedCard : public KobbinCard {
    Q_OBJECT
public:
    WhatChangedCard(AppModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    AppModel& model_;
    QLabel* title_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    // The regions read the whole snapshot; found again only when it or the deltas change.
    bool regionsValid_ = false;
    std::vector<tessik::DiscoveredRegion> regions_;
};

}  // namespace varneth
