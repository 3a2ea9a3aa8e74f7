#pragma once

#include <QScrollArea>

#include "screens/navigation/page_factories.h"

class QVBoxLayout;
class QVariantAnimation;

namespace varneth {

class AppModel;
class FirstMapIntroCard;
class FirstPatrolCalloutCard;
class HeavyItemsCard;
class KobbinButton;
class MetricsRow;
class PatrolHeader;
class StatusBanners;
class WhatChangedCard;

// The realm's patrol page: one scrolling column, at most 1080 wide and
// centred, of the header, the automations, the status banners, then either
// the first-map introduction or the figures, heavy items, the first-patrol
// callout or what changed, and the findings. Made afresh for every realm and
// every return to the page, so nothing of its own state carries over.
// GUI thread.
class PatrolPage : public QScrollArea {
    Q_OBJECT
public:
    PatrolPage(const PageContext& context, QWidget* parent = nullptr);

    // Which sections show; called whenever a field deciding that changes.
    void refresh();
    // The MAPPED tile: lists every heavy item and scrolls its card to the top.
    void revealHeavyItems();

    HeavyItemsCard* heavyItemsCard() const { return heavy_; }

private:
    void refreshAutomations();
    void toggleAutomations();

    PageContext context_;
    AppModel& model_;
    QWidget* column_;
    QVBoxLayout* layout_;
    PatrolHeader* header_;
    QWidget* automations_;
    KobbinButton* automationsToggle_;
    QWidget* automationsBody_;
    QWidget* automationsCard_ = nullptr;
    StatusBanners* banners_;
    FirstMapIntroCard* intro_;
    MetricsRow* metrics_;
    HeavyItemsCard* heavy_;
    FirstPatrolCalloutCard* callout_;
    WhatChangedCard* whatChanged_;
    QWidget* findings_;
    QVariantAnimation* scroll_;
};

// The page factory's entry for the patrol page.
QWidget* makePatrolPage(const PageContext& context, QWidget* parent);

}  // namespace varneth
