/*
 * Runs the patrol's findings card: it stacks a header, sort and filter controls, an empty note,
 * the findings list and a batch bar, then keeps them in step with the app model. User actions and
 * model field changes update the shared findings snapshot, the choices, the ticked selection and
 * its tally. refresh() then asks FindingsCardPresenter for a view and pushes it onto every widget.
 * Whether items still exist is looked at off the main thread through a serial HandOff, counted by
 * pendingLooks_. Moves to the Trash pass through a confirmation dialog, except in Review Only
 * mode, where a single item's request goes straight to the model.
 */
#include "screens/patrol/findings_card.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <utility>
#include <QTimer>
#include <QVBoxLayout>

#include "actions/file_identity.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "model/realm_item_looks.h"
#include "model/realm_reachability.h"
#include "review/findings_presenter.h"
#include "review/review_finding.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/patrol/finding_row_delegate.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/findings_list_view.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/page_picker.h"
#include "ui/symbol_label.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// When the platform offers no haptics object, the call does nothing.
void haptic(AppModel& model, Haptics::Pattern pattern) {
    if (model.platform().haptics) model.platform().haptics->perform(pattern);
}

// The bar under the list while findings are ticked.
class BatchBar : public QWidget {
public:
    explicit BatchBar(QWidget* parent) : QWidget(parent) {}

protected:
    // Draws only a rounded panel of radius 12 in the paper shade at half opacity; the summary and
    // buttons are child widgets laid over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, currentLook().color(PaletteColor::paperShade, 0.5));
    }
};

}  // namespace

// looks_ hands existence looks to the platform executor and their answers to the main queue in
// serial order, which afterLooks counts on.
FindingsCard::FindingsCard(const SceneContext& scene, QWidget* parent)
    : KobbinCard(18, parent),
      scene_(scene),
      model_(scene.model),
      looks_(std::make_unique<HandOff>(scene.model.platform().executor, scene.model.platform().mainQueue,
                                       HandOff::Order::serial)) {
    setObjectName(QStringLiteral("patrol.findings"));
    // Parts are stacked top to bottom in this order, 14 apart.
    QVBoxLayout* content = contentLayout();
    content->setSpacing(14);
    content->addWidget(buildHeader());
    content->addWidget(buildControls());
    content->addWidget(buildEmptyNote());
    content->addWidget(buildList());
    content->addWidget(buildBatchBar());
    connectControls();
    connectList();
    followModel();
    // This must come before buildFilterMenu, which reads the filter items from the view_ set here.
    showFixedTexts();
    buildFilterMenu();
    // Rows are built before refresh(), whose presenter call reads the list model's row count.
    rebuildRows();
    // The tally is seeded once here; later changes adjust it through relist, add, remove and
    // clear.
    tally_.reset(model_.findings(), selection_.ids());
    refresh();
}

FindingsCard::~FindingsCard() = default;

QWidget* FindingsCard::buildHeader() {
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("patrol.findings.title"));
    // Plain text, so a title is never read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TextStyle::weighted(TextStyle::title2(), QFont::Bold));
    setLabelColor(title_, LookColour{PaletteColor::ink});
    subtitle_ = new WrappedLabel(QString(), header);
    subtitle_->setObjectName(QStringLiteral("patrol.findings.subtitle"));
    subtitle_->setFont(TextStyle::body());
    followColour(subtitle_, LookColour{PaletteColor::ink, 0.64});
    headerLayout->addWidget(title_);
    headerLayout->addWidget(subtitle_);
    return header;
}

QWidget* FindingsCard::buildControls() {
    controls_ = new QWidget(this);
    auto* controlsLayout = new QVBoxLayout(controls_);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(14);
    auto* sortRow = new QHBoxLayout;
    sortRow->setSpacing(14);
    sort_ = new PagePicker(controls_);
    sort_->setObjectName(QStringLiteral("patrol.findings.sort"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    sort_->setMaximumWidth(260);
    // filterMenu_ is parented to this button, so it goes with it; a click pops it up under the
    // button.
    filter_ = new KobbinButton(QString(), KobbinButton::Kind::plain, controls_);
    filter_->setObjectName(QStringLiteral("patrol.findings.filter"));
    filterMenu_ = new QMenu(filter_);
    filterMenu_->setObjectName(QStringLiteral("patrol.findings.filterMenu"));
    sortRow->addWidget(sort_);
    sortRow->addWidget(filter_);
    sortRow->addStretch(1);
    auto* selectRow = new QHBoxLayout;
    selectRow->setSpacing(14);
    selectAll_ = new KobbinButton(QString(), KobbinButton::Kind::link, controls_);
    selectAll_->setObjectName(QStringLiteral("patrol.findings.selectAll"));
    selectKind_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, controls_);
    selectKind_->setObjectName(QStringLiteral("patrol.findings.selectKind"));
    clear_ = new KobbinButton(QString(), KobbinButton::Kind::link, controls_);
    clear_->setObjectName(QStringLiteral("patrol.findings.clearSelection"));
    selectRow->addWidget(selectAll_);
    selectRow->addWidget(selectKind_);
    selectRow->addWidget(clear_);
    selectRow->addStretch(1);
    controlsLayout->addLayout(sortRow);
    controlsLayout->addLayout(selectRow);
    return controls_;
}

QWidget* FindingsCard::buildEmptyNote() {
    empty_ = new SymbolLabelView(QString(), Symbol::sparkles, this);
    empty_->setObjectName(QStringLiteral("patrol.findings.empty"));
    empty_->setContentsMargins(0, 8, 0, 8);
    setLabelColor(empty_->textLabel(), LookColour{PaletteColor::fernDark});
    followSymbolTint(empty_, LookColour{PaletteColor::fernDark});
    return empty_;
}

QWidget* FindingsCard::buildList() {
    list_ = new FindingsListView(this);
    // Parented to the view, like the delegate below, so both are deleted with the list.
    listModel_ = new FindingsListModel(list_);
    listModel_->useExecutor(model_.platform().executor, model_.platform().mainQueue);
    // This needs listModel_ to exist already; it installs the model's existence look for the
    // current access.
    followActiveAccess();
    // With no active root, realmOpened_ keeps its initial value; the reachability branch in
    // followModel later compares against it.
    if (const auto& root = model_.activeRootURL()) realmOpened_ = model_.realmReachability().opens(*root);
    delegate_ = new FindingRowDelegate(list_);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    return list_;
}

QWidget* FindingsCard::buildBatchBar() {
    batchBar_ = new BatchBar(this);
    batchBar_->setObjectName(QStringLiteral("patrol.findings.batchBar"));
    auto* bar = new QHBoxLayout(batchBar_);
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(12);
    batchSummary_ = new QLabel(batchBar_);
    batchSummary_->setObjectName(QStringLiteral("patrol.findings.batchSummary"));
    batchSummary_->setTextFormat(Qt::PlainText);
    batchSummary_->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
    setLabelColor(batchSummary_, LookColour{PaletteColor::ink});
    batchButton_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, batchBar_);
    batchButton_->setObjectName(QStringLiteral("patrol.findings.batchButton"));
    // Destructive role, since it asks to move every ticked item to the Trash.
    batchButton_->setRole(KobbinButton::Role::destructive);
    unlock_ = new KobbinButton(QString(), KobbinButton::Kind::link, batchBar_);
    unlock_->setObjectName(QStringLiteral("patrol.findings.enableTrash"));
    bar->addWidget(batchSummary_);
    bar->addStretch(1);
    bar->addWidget(batchButton_);
    bar->addWidget(unlock_);
    return batchBar_;
}

void FindingsCard::connectControls() {
    // Segment index i stands for FindingsSort::allCases()[i], so the presenter's sort titles must
    // list the sorts in that order.
    connect(sort_, &PagePicker::activated, this,
            [this](int index) { chooseSort(tessik::FindingsSort::allCases()[size_t(index)]); });
    connect(filter_, &QAbstractButton::clicked, this, [this] {
        // Pops the menu at the button's bottom-left corner, mapped to screen coordinates.
        filterMenu_->popup(filter_->mapToGlobal(QPoint(0, filter_->height())));
    });
    connect(selectAll_, &QAbstractButton::clicked, this, [this] {
        haptic(model_, Haptics::Pattern::generic);
        // order() gives positions into findings_ for the rows now listed, in the order they are
        // shown.
        tickAll(listModel_->order());
    });
    connect(selectKind_, &QAbstractButton::clicked, this, [this] {
        // Works only while a reason filter is set; it scans the whole snapshot for findings of
        // that reason and ticks them by position.
        if (!choices_.reasonFilter) return;
        haptic(model_, Haptics::Pattern::generic);
        std::vector<size_t> ofKind;
        for (size_t i = 0; i < findings_->size(); ++i)
            if ((*findings_)[i].reason == *choices_.reasonFilter) ofKind.push_back(i);
        tickAll(std::move(ofKind));
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        haptic(model_, Haptics::Pattern::generic);
        // clearTicks also bumps the tick generation, so a tickAll chain still running stops.
        clearTicks();
        refresh();
    });
    connect(batchButton_, &QAbstractButton::clicked, this, &FindingsCard::askBatch);
    connect(unlock_, &QAbstractButton::clicked, this, &FindingsCard::askUnlock);
}

void FindingsCard::connectList() {
    // An item found gone (or back) changes its row's height.
    connect(listModel_, &FindingsListModel::existenceChanged, list_, &FindingsListView::relayout,
            Qt::QueuedConnection);
    // Requests arrive both from the list view and from the delegate's clicks, and they meet in the
    // same slots; reveal is connected from the delegate only.
    connect(list_, &FindingsListView::toggleRequested, this, &FindingsCard::toggleRow);
    connect(list_, &FindingsListView::whyRequested, this, &FindingsCard::toggleWhy);
    connect(list_, &FindingsListView::trashRequested, this, &FindingsCard::trashRow);
    connect(delegate_, &FindingRowDelegate::toggleRequested, this, &FindingsCard::toggleRow);
    connect(delegate_, &FindingRowDelegate::whyRequested, this, &FindingsCard::toggleWhy);
    connect(delegate_, &FindingRowDelegate::revealRequested, this, &FindingsCard::revealRow);
    connect(delegate_, &FindingRowDelegate::trashRequested, this, &FindingsCard::trashRow);
    connect(list_, &FindingsListView::menuRequested, this, &FindingsCard::showRowMenu);
    // realmSeen carries whether the list model's look found the realm held, to be checked against
    // the model's reachability.
    connect(listModel_, &FindingsListModel::realmSeen, this, &FindingsCard::realmSeen);
}

void FindingsCard::followModel() {
    connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::findings) {
            // A new findings list replaces the snapshot before the tally is relisted against the
            // ticks still held.
            rebuildRows();
            tally_.relist(model_.findings(), selection_.ids());
        }
        if (field == AppModel::Field::findings || field == AppModel::Field::reviewOnlyMode) refresh();
        // "Grant again…" renewed the realm's access: its folder is looked at anew.
        if (field == AppModel::Field::activeAccess) {
            // The look closure captured the old access by value, so it is installed again before
            // the existence checks rerun.
            followActiveAccess();
            lookAgain();
        }
        // The realm's folder came back, or went.
        if (field == AppModel::Field::realmReachability) {
            const auto& root = model_.activeRootURL();
            const bool opens = root && model_.realmReachability().opens(*root);
            // std::exchange stores the new reach and returns the old one, so items are looked at
            // again only when the folder's reach flips, for example from false to true.
            if (std::exchange(realmOpened_, opens) != opens) lookAgain();
        }
    });
}

// The installed closure holds the access and the trash service as they are now, and returns one
// state per url, in url order, from lookBelowRealm.
void FindingsCard::followActiveAccess() {
    listModel_->setLook([access = model_.activeAccess(), service = model_.trashService()](
                            const std::vector<tessik::FileUrl>& urls) {
        std::vector<ItemState> states;
        states.reserve(urls.size());
        for (const ItemSeen& seen : lookBelowRealm(access, *service, urls)) states.push_back(seen.state);
        return states;
    });
}

// Asks the list model to look at existence again and repaints the visible rows.
void FindingsCard::lookAgain() {
    listModel_->askExistenceAgain();
    list_->viewport()->update();
}

void FindingsCard::realmSeen(bool held) {
    const auto& root = model_.activeRootURL();
    // The grant flow is asked to look at folders only when a look's outcome disagrees with
    // reachability; with no active root, nothing happens.
    if (root && model_.realmReachability().opens(*root) != held) model_.grantFlow().lookAtFolders();
}

void FindingsCard::lookAt(std::vector<tessik::ReviewFinding> findings, Seen then) {
    // Empty input returns before pendingLooks_ is raised, so afterLooks never waits on it.
    if (findings.empty()) return;
    std::vector<tessik::FileUrl> urls;
    urls.reserve(findings.size());
    for (const tessik::ReviewFinding& finding : findings) urls.push_back(finding.url);
    // Raised here and lowered first thing in the answer, before the realm check, so a look for a
    // realm since left still leaves the count right.
    ++pendingLooks_;
    looks_->run(
        [access = model_.activeAccess(), service = model_.trashService(), urls = std::move(urls)] {
            return lookBelowRealm(access, *service, urls);
        },
        [this, root = model_.activeRootURL(), findings = std::move(findings),
         then = std::move(then)](std::vector<ItemSeen> seen) {
            --pendingLooks_;
            // The user moved to another realm meanwhile: what was found is of
            // the realm left, whose findings may share ids with those shown.
            if (model_.activeRootURL() != root) return;
            // Answers are paired with findings by position; the loop stops at the shorter of the
            // two lists.
            for (size_t i = 0; i < findings.size() && i < seen.size(); ++i) {
                listModel_->noteState(findings[i].id, seen[i].state);
                if (then) then(findings[i], seen[i]);
            }
            // One hold for all of them: its outcome is every item's.
            if (!seen.empty()) realmSeen(seen.front().state != ItemState::realmAway);
        });
}

void FindingsCard::lookAtTicked(std::vector<tessik::ReviewFinding> findings) {
    lookAt(std::move(findings), [this](const tessik::ReviewFinding& finding, const ItemSeen& seen) {
        // Keeps the identity found for each ticked finding in the selection, where the batch move
        // reads it.
        if (seen.identity) selection_.noteIdentity(finding.id, *seen.identity);
    });
}

void FindingsCard::afterLooks(std::function<void()> step) {
    // With no look pending, the step runs at once, inside this call.
    if (pendingLooks_ == 0) {
        step();
        return;
    }
    // Looks are answered in turn: this one's turn comes after theirs.
    looks_->run([] {}, std::move(step));
}

void FindingsCard::showFixedTexts() {
    // Presented with no findings and zero rows; only the title, subtitle and sort titles are
    // taken, and they are set only here.
    view_ = FindingsCardPresenter::present({}, 0, true, choices_, selection_);
    title_->setText(view_.title);
    subtitle_->setText(view_.subtitle);
    sort_->setSegments(view_.sortTitles);
}

void FindingsCard::buildFilterMenu() {
    // The filter menu's items never change; which one is in force is refreshed.
    auto* group = new QActionGroup(filterMenu_);
    // Item 0 means no filter, and item i stands for Reason::allCases()[i - 1]; for example, item 2
    // filters by allCases()[1]. The action group keeps the checks exclusive.
    for (int i = 0; i < view_.filterItems.size(); ++i) {
        QAction* action = filterMenu_->addAction(mnemonicSafe(view_.filterItems[i]));
        action->setObjectName(QStringLiteral("patrol.findings.filter.%1").arg(i));
        action->setCheckable(true);
        group->addAction(action);
        std::optional<tessik::ReviewFinding::Reason> reason;
        if (i > 0) reason = tessik::ReviewFinding::Reason::allCases()[size_t(i - 1)];
        connect(action, &QAction::triggered, this, [this, reason] { chooseFilter(reason); });
        // The separator follows the first item, which is why refresh skips separators when it
        // counts items.
        if (i == 0) filterMenu_->addSeparator();
    }
}

void FindingsCard::rebuildRows(bool sameFindings) {
    // The finding the keyboard is on, while the list has it.
    const bool keyboardHere = list_->window()->focusWidget() == list_;
    const QModelIndex current = list_->currentIndex();
    const std::string keyboardOn =
        keyboardHere && current.isValid() ? listModel_->finding(current.row()).id : std::string();
    // sameFindings is true for a new order or filter; the snapshot and listedIndex_ then stay as
    // they are.
    if (!sameFindings) {
        // One copy per new list of findings; a new order or filter copies none.
        findings_ = std::make_shared<const std::vector<tessik::ReviewFinding>>(model_.findings());
        listedIndex_.clear();
        listedIndex_.reserve(findings_->size());
        for (size_t i = 0; i < findings_->size(); ++i) listedIndex_.emplace((*findings_)[i].id, i);
    }
    // The presenter's order gives positions into the snapshot, filtered and sorted by the current
    // choices.
    listModel_->setRows(findings_, tessik::FindingsPresenter::order(*findings_, choices_.sort, choices_.reasonFilter),
                        sameFindings);
    list_->relayout();
    // Nothing more is needed when the keyboard is elsewhere, the list has no current row, or it is
    // still on the same finding.
    if (!keyboardHere || !list_->currentIndex().isValid()) return;
    if (listModel_->finding(list_->currentIndex().row()).id == keyboardOn) return;
    // The rows were made again (a patrol's findings arriving after the
    // keyboard landed on them) or the keyboard's row went: it stays on its
    // finding where that is still listed, else on the row the list gave it,
    // and the page shows it there.
    if (const int row = listModel_->rowOf(keyboardOn); row >= 0) list_->setCurrentRowInPlace(row);
    // This runs even when the finding is no longer listed, so the row the list kept is shown.
    list_->bringIntoViewAfterLayout(list_->currentIndex().row());
}

void FindingsCard::refresh() {
    const bool reviewOnly = model_.reviewOnlyMode();
    // Review Only is passed to the list model before the presenter reads the row count.
    listModel_->setReviewOnly(reviewOnly);
    view_ = FindingsCardPresenter::present(!model_.findings().empty(), size_t(listModel_->rowCount()), reviewOnly, choices_,
                                           tally_);

    controls_->setVisible(view_.controlsShown);
    sort_->setCurrentIndex(view_.sortIndex);
    filter_->setText(view_.filterTitle);
    filter_->setSymbol(view_.filterSymbol);
    const QList<QAction*> actions = filterMenu_->actions();
    int item = 0;
    // Separators are skipped so that item counts filter items only. Item k is checked when
    // int(reason) equals k - 1, which agrees with buildFilterMenu while each Reason's value is its
    // place in allCases().
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        const bool current = item == 0 ? !choices_.reasonFilter
                                       : choices_.reasonFilter && int(*choices_.reasonFilter) == item - 1;
        action->setChecked(current);
        ++item;
    }
    selectAll_->setText(view_.selectAllTitle);
    selectAll_->setEnabled(view_.selectAllEnabled);
    selectKind_->setText(view_.selectKindTitle);
    selectKind_->setEnabled(view_.selectKindEnabled);
    clear_->setText(view_.clearTitle);
    empty_->setText(view_.emptyText);
    empty_->setVisible(view_.emptyShown);
    list_->setVisible(view_.listShown);
    batchBar_->setVisible(view_.batchBarShown);
    batchSummary_->setText(view_.batchSummary);
    batchButton_->setText(view_.batchButtonTitle);
    batchButton_->setEnabled(view_.batchButtonEnabled);
    unlock_->setText(view_.unlockTitle);
    unlock_->setVisible(view_.unlockShown);
}

void FindingsCard::chooseSort(tessik::FindingsSort sort) {
    // Choosing the sort already in force gives no haptic and no rebuild; chooseFilter makes no
    // such check.
    if (sort == choices_.sort) return;
    haptic(model_, Haptics::Pattern::generic);
    choices_.sort = sort;
    // The findings are the same, so only the order is made again and nothing is copied.
    rebuildRows(true);
    refresh();
}

void FindingsCard::chooseFilter(std::optional<tessik::ReviewFinding::Reason> reason) {
    haptic(model_, Haptics::Pattern::generic);
    choices_.reasonFilter = reason;
    rebuildRows(true);
    refresh();
}

void FindingsCard::toggleRow(int row) {
    // Rows outside the list are ignored.
    if (row < 0 || row >= listModel_->rowCount()) return;
    haptic(model_, Haptics::Pattern::generic);
    const tessik::ReviewFinding finding = listModel_->finding(row);
    selection_.toggle(finding);
    // Read back after the toggle, so the tally and the row follow what the selection now holds.
    const bool ticked = selection_.ids().count(finding.id) > 0;
    if (ticked)
        tally_.add(finding);
    else
        tally_.remove(finding.id);
    listModel_->setTicked({finding.id}, ticked);
    refresh();
    // Only a newly ticked finding is looked at, to note its identity; unticking asks nothing.
    if (ticked) lookAtTicked({finding});
}

const tessik::ReviewFinding* FindingsCard::listed(const std::string& id) const {
    auto it = listedIndex_.find(id);
    // The pointer points into the current snapshot and is valid until findings_ is replaced; an
    // unknown id gives nullptr.
    return it == listedIndex_.end() ? nullptr : &(*findings_)[it->second];
}

void FindingsCard::clearTicks() {
    // Bumping the generation stops any tickAll chain at its next turn.
    ++tickGeneration_;
    selection_.clear();
    tally_.clear();
    listModel_->setSelectedIds({});
}

void FindingsCard::tickAll(std::vector<size_t> positions) {
    // Thousands are ticked 250 per turn of the event loop so the window keeps
    // answering; each turn's items are looked at together, off this thread.
    // The list of this moment is kept: a new one arriving meanwhile does not
    // change what is ticked.
    constexpr size_t perTurn = 250;
    auto pending = std::make_shared<std::vector<size_t>>(std::move(positions));
    const auto findings = findings_;
    // This marks the chain; clearTicks or a newer tickAll raises tickGeneration_, and the check at
    // the top of each turn then ends it.
    const unsigned generation = ++tickGeneration_;
    // next holds the chain's own function, which captures next. Each turn schedules the following
    // one through a zero-delay single shot tied to this card, which Qt drops if the card is
    // deleted first.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, pending, findings, generation, next](size_t from) {
        if (generation != tickGeneration_) return;
        // For example, 600 positions run as the turns 0–250, 250–500 and 500–600.
        const size_t to = std::min(from + perTurn, pending->size());
        std::vector<std::string> fresh;
        std::vector<tessik::ReviewFinding> turn;
        std::vector<tessik::ReviewFinding> toLook;
        turn.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            const tessik::ReviewFinding& finding = (*findings)[(*pending)[i]];
            // fresh keeps only ids not yet ticked, so the tally never counts one twice, while
            // selectAll still receives the whole turn.
            if (!selection_.ids().count(finding.id)) {
                fresh.push_back(finding.id);
                toLook.push_back(finding);
            }
            turn.push_back(finding);
        }
        selection_.selectAll(turn);
        // Only what this turn ticked is counted and redrawn.
        for (const std::string& id : fresh)
            if (const tessik::ReviewFinding* finding = listed(id)) tally_.add(*finding);
        listModel_->setTicked(fresh, true);
        refresh();
        lookAtTicked(std::move(toLook));
        if (to < pending->size()) {
            QTimer::singleShot(0, this, [next, to] { (*next)(to); });
            return;
        }
        // The chain holds itself until its last turn.
        QTimer::singleShot(0, this, [next] { *next = nullptr; });
    };
    (*next)(0);
}

// Opening the evidence scrolls it into view after layout; closing it only relays out the rows.
void FindingsCard::toggleWhy(int row) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    listModel_->toggleWhy(row);
    // The evidence opened may reach past the window's edge.
    if (listModel_->isShowingWhy(row)) list_->bringIntoViewAfterLayout(row);
    else list_->relayout();
}

void FindingsCard::showRowMenu(int row, QPoint global) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    const FindingRowView view = listModel_->rowView(row);
    // Parented to the list and deleted on close, so each request builds a fresh menu.
    auto* menu = new QMenu(list_);
    menu->setObjectName(QStringLiteral("patrol.findings.rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions keep the finding's id, not its row number.
    const std::string id = listModel_->finding(row).id;
    // The row may move while the menu is open: each action finds it again.
    auto act = [this, id](void (FindingsCard::*action)(int)) {
        return [this, id, action] {
            const int now = listModel_->rowOf(id);
            if (now >= 0) (this->*action)(now);
        };
    };
    QAction* reveal = menu->addAction(mnemonicSafe(view.revealTitle), this, act(&FindingsCard::revealRow));
    reveal->setObjectName(QStringLiteral("patrol.findings.rowMenu.reveal"));
    // Reveal needs the item to exist; Trash also needs the row's Trash enabled; Why is always
    // offered.
    reveal->setEnabled(view.exists);
    QAction* trash = menu->addAction(mnemonicSafe(view.trashTitle), this, act(&FindingsCard::trashRow));
    trash->setObjectName(QStringLiteral("patrol.findings.rowMenu.trash"));
    trash->setEnabled(view.exists && view.trashEnabled);
    QAction* why = menu->addAction(mnemonicSafe(view.whyTitle), this, act(&FindingsCard::toggleWhy));
    why->setObjectName(QStringLiteral("patrol.findings.rowMenu.why"));
    menu->popup(global);
}

void FindingsCard::revealRow(int row) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    haptic(model_, Haptics::Pattern::generic);
    model_.reveal({listModel_->finding(row).url});
}

void FindingsCard::trashRow(int row) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    // The identity now is what the confirmation promises to move. An item
    // gone, out of sight or in a realm away since its row was drawn opens
    // nothing: its row says so now instead.
    lookAt({listModel_->finding(row)}, [this](const tessik::ReviewFinding& finding, const ItemSeen& seen) {
        // The dialog opens only for an item seen there with an identity, and only if it is still
        // listed after the look.
        if (seen.state == ItemState::there && seen.identity && listModel_->rowOf(finding.id) >= 0)
            confirmTrash(finding, *seen.identity);
    });
}

void FindingsCard::confirmTrash(const tessik::ReviewFinding& finding, const tessik::FileIdentity& identity) {
    if (model_.reviewOnlyMode()) {
        // Delete reaches here with the Trash button disabled: nothing is asked,
        // and the model refuses the move with Review Only's reason, which the
        // error banner shows, instead of nothing happening.
        model_.fileActions().moveToTrash(finding, identity);
        return;
    }
    // pending_ holds the review only while its dialog is open; the answer clears it whichever
    // button is chosen.
    pending_ = PendingTrashReview{finding, identity};
    // The QPointers let the answer tell whether the card or the model was deleted while the dialog
    // was up; the move itself needs only the model.
    QPointer<FindingsCard> self(this);
    QPointer<AppModel> model(&model_);
    const PendingTrashReview review = *pending_;
    scene_.dialogs.present(TrashConfirmations::itemRequest(review), [self, model, review](int index) {
        if (self) self->pending_.reset();
        if (index == TrashConfirmations::confirmButton && model) model->fileActions().moveToTrash(review.finding, review.identity);
    });
}

void FindingsCard::askBatch() {
    // With nothing ticked, no dialog is shown.
    if (view_.tickedCount == 0) return;
    // Pressed from the keyboard (a click gives the button no focus).
    const bool byKeyboard = batchButton_->hasFocus();
    QPointer<FindingsCard> self(this);
    scene_.dialogs.present(TrashConfirmations::batchRequest(view_.tickedCount, view_.tickedBytes),
                           [self, byKeyboard](int index) {
                               if (!self || index != TrashConfirmations::confirmButton) return;
                               // Ticks still being looked at move with what their looks find.
                               FindingsCard* card = self;
                               card->afterLooks([card, byKeyboard] {
                                   // The move reads selection_ before clearTicks empties it.
                                   QFuture<void> move = card->model_.fileActions().moveFindingsToTrash(card->selection_);
                                   // keepKeyboardThrough looks for the first ticked row, so it has
                                   // to run while the list model still holds the ticks.
                                   if (byKeyboard) card->keepKeyboardThrough(std::move(move));
                                   card->clearTicks();
                                   card->refresh();
                               });
                           });
}

void FindingsCard::keepKeyboardThrough(QFuture<void> move) {
    int first = -1;
    for (int row = 0; row < listModel_->rowCount() && first < 0; ++row)
        if (listModel_->isSelected(row)) first = row;
    // When no ticked row is listed, there is nothing to keep.
    if (first < 0) return;
    // Taken before the bar and its button go, so the keyboard is not handed
    // on to whatever control comes next (the order's segments, out of view).
    // The list hands its current row on as the moved rows leave it.
    list_->setCurrentRowInPlace(first);
    list_->setFocus(Qt::OtherFocusReason);
    // A watcher owned by the card, not then(context): the card may go first.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Once the move finishes, the current row is scrolled into view only if the list still has
        // the focus, is shown and has a current row.
        if (list_->window()->focusWidget() == list_ && list_->isVisible() && list_->currentIndex().isValid())
            list_->bringIntoViewAfterLayout(list_->currentIndex().row());
    });
    watcher->setFuture(move);
}

void FindingsCard::askUnlock() {
    QPointer<AppModel> model(&model_);
    // The model is held through a QPointer, so nothing happens if it is gone by the answer.
    // Confirming leaves Review Only mode with the level-change haptic.
    confirmEnableTrashActions(scene_, this, [model] {
        if (!model) return;
        haptic(*model, Haptics::Pattern::levelChange);
        model->fileActions().setReviewOnlyMode(false);
    });
}

// Builds the card from the page's scene context.
QWidget* makeFindingsCard(const PageContext& context, QWidget* parent) {
    return new FindingsCard(context.scene, parent);
}

}  // namespace varneth
