#pragma once

#include <array>

#include <QPointer>
#include <QWidget>

#include "screens/common/page_context.h"

class QScrollArea;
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
class RealmFigures;
class StatusBanners;
class WhatChangedCard;

// The realm's patrol page: one scrolling column, at most 1080 wide and
// centred, of the header, the automations, then either the first-map
// introduction or the figures, heavy items, the first-patrol callout or what
// changed, and the findings. The status banners stand above the column, lined
// up with it, and do not scroll: an outcome shows wherever the page is
// scrolled to, as Browse's and the territories' do (D66). Made afresh for
// every realm and every return to the page, so nothing of its own state
// carries over. The sections below the automations are made when they first
// show, at most one per turn of the event loop, so a patrol's results never
// hold the GUI thread for the whole page's first layout at once. GUI thread.
class PatrolPage : public QWidget {
    Q_OBJECT
public:
    PatrolPage(const PageContext& context, QWidget* parent = nullptr);

    // What scrolls: the column below the banners.
    QScrollArea* scrollArea() const { return scroll_; }

    // Which sections show; called whenever a field deciding that changes.
    void refresh();
    // The MAPPED tile: lists every heavy item and scrolls its card to the top.
    void revealHeavyItems();

    // Nothing until the card first shows.
    HeavyItemsCard* heavyItemsCard() const { return heavy_; }

private:
    enum Section { intro, metrics, heavy, callout, whatChanged, findings, sectionCount };

    void refreshAutomations();
    void toggleAutomations();
    void showSections(bool mayMake);
    void queueNextSection();
    void makeNextSection();
    QWidget* makeSection(Section section);
    void scrollToHeavyItems();
    // The banners as wide as the column's cards and straight above them.
    void lineUpBanners();
    // Where the keyboard is in what the page shows (a list's current row in
    // place of the whole list); null when the page does not have it.
    QWidget* keyboardPlace(QRect* place) const;
    // Notes where the keyboard is and whether the page shows it.
    void noteKeyboardPlace();
    // After a change of the page's layout: the keyboard's place, if the
    // page showed it, is scrolled back into view.
    void queueKeepKeyboardInView();
    void keepKeyboardInView();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PageContext context_;
    AppModel& model_;
    RealmFigures* figures_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* layout_;
    PatrolHeader* header_;
    QWidget* automations_;
    KobbinButton* automationsToggle_;
    QWidget* automationsBody_;
    QWidget* automationsCard_ = nullptr;
    StatusBanners* banners_;
    // In Section order, below the automations; nothing until first shown.
    std::array<QWidget*, sectionCount> sections_{};
    HeavyItemsCard* heavy_ = nullptr;
    bool refreshQueued_ = false;
    bool revealQueued_ = false;
    struct NotedPlace {
        QPointer<QWidget> focus;
        bool seen = false;
    };
    NotedPlace noted_;
    bool keepQueued_ = false;
    QVariantAnimation* scrolling_;
};

// The page factory's entry for the patrol page.
QWidget* makePatrolPage(const PageContext& context, QWidget* parent);

}  // namespace varneth
