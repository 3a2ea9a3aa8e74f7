#include "screens/patrol/heavy_items.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "actions/trash_service.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "model/realm_item_looks.h"
#include "model/realm_reachability.h"
#include "review/heavy_item.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_figures.h"
#include "snapshots/scan_snapshot.h"
#include "ui/app_fonts.h"
#include "ui/card_rows.h"
#include "ui/focus_order.h"
#include "ui/frame_steps.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/text_labels.h"

namespace varneth {

// One heavy item: its kind's symbol, path and change line, size and Reveal.
class HeavyItemRow : public QWidget {
public:
    explicit HeavyItemRow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("patrol.heavy.row"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(14);
        icon_ = symbolIcon(std::nullopt, 18, QColor(), 26, this);
        h->addWidget(icon_, 0, Qt::AlignTop);
        auto* names = new QWidget(this);
        auto* v = rowStack(names, 5);
        path_ = new ElidedLabel(QString(), names);
        path_->setObjectName(QStringLiteral("patrol.heavy.path"));
        path_->setFont(TextStyle::weighted(TextStyle::body(), QFont::DemiBold));
        setLabelColor(path_, LookColour{PaletteColor::ink});
        change_ = plainLabel(QString(), TextStyle::callout(), LookColour{PaletteColor::ink, 0.64}, names);
        change_->setObjectName(QStringLiteral("patrol.heavy.change"));
        v->addWidget(path_);
        v->addWidget(change_);
        names->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        names->setMinimumWidth(60);
        h->addWidget(names, 1, Qt::AlignTop);
        auto* right = new QWidget(this);
        auto* rv = rowStack(right, 7);
        size_ = plainLabel(QString(), AppFonts::font(13, QFont::Bold, AppFonts::Design::monospacedDigits),
                           LookColour{PaletteColor::ink}, right);
        size_->setObjectName(QStringLiteral("patrol.heavy.size"));
        size_->setAlignment(Qt::AlignRight);
        reveal_ = new KobbinButton(QString(), KobbinButton::Kind::link, right);
        reveal_->setObjectName(QStringLiteral("patrol.heavy.reveal"));
        // Offered once its item is seen: the row keeps its height meanwhile.
        QSizePolicy kept = reveal_->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        reveal_->setSizePolicy(kept);
        reveal_->hide();
        rv->addWidget(size_, 0, Qt::AlignRight);
        rv->addWidget(reveal_, 0, Qt::AlignRight);
        h->addWidget(right, 0, Qt::AlignTop);
    }

    KobbinButton* revealButton() const { return reveal_; }
    const std::string& relativePath() const { return relativePath_; }

    void set(const PatrolPresenter::HeavyRow& row, const QString& revealTitle) {
        relativePath_ = row.relativePath;
        if (symbol_ != row.symbol) {
            symbol_ = row.symbol;
            setSymbol(icon_, symbol_, 18, LookColour{PaletteColor::fernDark});
        }
        if (path_->fullText() != row.path) path_->setFullText(row.path);
        if (change_->text() != row.changeLine) change_->setText(row.changeLine);
        if (size_->text() != row.size) size_->setText(row.size);
        if (reveal_->text() != revealTitle) reveal_->setText(revealTitle);
    }

    void offerReveal(bool offered) {
        if (reveal_->isHidden() == offered) reveal_->setVisible(offered);
    }

private:
    QLabel* icon_;
    ElidedLabel* path_;
    QLabel* change_;
    QLabel* size_;
    KobbinButton* reveal_;
    std::optional<Symbol> symbol_;
    std::string relativePath_;
};

HeavyItemsCard::HeavyItemsCard(AppModel& model, RealmFigures& figures, QWidget* parent)
    : KobbinCard(18, parent),
      model_(model),
      figures_(figures),
      shown_(new ShownRefresh(this, [this] { refresh(); })),
      looks_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {
    setObjectName(QStringLiteral("patrol.heavy"));
    auto* layout = contentLayout();
    layout->setSpacing(14);
    auto* header = new QWidget(this);
    auto* headerStack = rowStack(header, 4);
    title_ = plainLabel(QString(), TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                        LookColour{PaletteColor::ink}, header);
    subtitle_ = new WrappedLabel(QString(), header);
    subtitle_->setObjectName(QStringLiteral("patrol.heavy.subtitle"));
    subtitle_->setFont(TextStyle::body());
    followColour(subtitle_, LookColour{PaletteColor::ink, 0.64});
    headerStack->addWidget(title_);
    headerStack->addWidget(subtitle_);
    layout->addWidget(header);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("patrol.heavy.rows"));
    rowsLayout_ = rowStack(rows_, 6);
    layout->addWidget(rows_);

    showAll_ = new KobbinButton(QString(), KobbinButton::Kind::link, this);
    showAll_->setObjectName(QStringLiteral("patrol.heavy.showAll"));
    layout->addWidget(showAll_, 0, Qt::AlignLeft);
    connect(showAll_, &QAbstractButton::clicked, this, &HeavyItemsCard::expand);

    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::heavyItems, F::liveRemovedBytesByPath, F::previousSnapshot},
                    [this] { shown_->request(); });
    connect(&figures_, &RealmFigures::changed, shown_, &ShownRefresh::request);
    followModel();
    shown_->request();
}

HeavyItemsCard::~HeavyItemsCard() = default;

void HeavyItemsCard::followModel() {
    const auto opens = [this] {
        const auto& root = model_.activeRootURL();
        return root && model_.realmReachability().opens(*root);
    };
    realmOpened_ = opens();
    connect(&model_, &AppModel::fieldChanged, this, [this, opens](AppModel::Field field) {
        using F = AppModel::Field;
        if (field == F::heavyItems) {
            // A look on its way was asked about the items replaced.
            looks_->supersede();
            std::unordered_map<std::string, tessik::FileUrl> kept;
            for (const tessik::HeavyItem& item : model_.heavyItems())
                if (auto it = seen_.find(item.relativePath); it != seen_.end()) kept.insert(*it);
            seen_ = std::move(kept);
            lookAtItems();
        }
        // Another realm, or "Grant again…" renewed its access: nothing seen
        // before holds.
        if (field == F::activeRootURL || field == F::activeAccess) {
            looks_->supersede();
            seen_.clear();
            realmOpened_ = opens();
            showReveals();
            lookAtItems();
        }
        // The realm's folder went, or came back.
        if (field == F::realmReachability) {
            const bool now = opens();
            if (std::exchange(realmOpened_, now) == now) return;
            showReveals();
            lookAtItems();
        }
    });
}

bool HeavyItemsCard::event(QEvent* event) {
    // Shown again, or back from another window (perhaps one that moved or
    // deleted an item): the items are looked at anew.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) lookAtItems();
    return KobbinCard::event(event);
}

void HeavyItemsCard::lookAtItems() {
    if (!isVisible()) return;
    const auto& root = model_.activeRootURL();
    const std::vector<tessik::HeavyItem>& items = model_.heavyItems();
    if (!root || items.empty()) return;
    std::vector<std::string> paths;
    std::vector<tessik::FileUrl> urls;
    paths.reserve(items.size());
    urls.reserve(items.size());
    for (const tessik::HeavyItem& item : items) {
        paths.push_back(item.relativePath);
        urls.push_back(root->appending(item.relativePath, item.isDirectory));
    }
    // Every item at once (there are at most twenty), so "Show all" finds its
    // rows already looked at; the realm's folder is held once for all of them.
    looks_->latest(
        [access = model_.activeAccess(), service = model_.trashService(), urls] {
            return lookBelowRealm(access, *service, urls);
        },
        [this, root = *root, access = model_.activeAccess(), paths = std::move(paths),
         urls](std::vector<ItemSeen> seen) {
            // Asked of the realm left, or before a renewed access.
            if (model_.activeRootURL() != root || model_.activeAccess() != access) return;
            seen_.clear();
            for (size_t i = 0; i < seen.size() && i < paths.size(); ++i)
                if (seen[i].state == ItemState::there) seen_.emplace(paths[i], urls[i]);
            showReveals();
            // One hold for all of them: the realm's folder is the granted one,
            // or not, whatever the sidebar last heard.
            if (!seen.empty()) {
                const bool held = seen.front().state != ItemState::realmAway;
                if (model_.realmReachability().opens(root) != held) model_.grantFlow().lookAtRealm(root);
            }
        });
}

bool HeavyItemsCard::offersReveal(const std::string& relativePath) const {
    const auto& root = model_.activeRootURL();
    return root && model_.realmReachability().opens(*root) && seen_.count(relativePath) > 0;
}

void HeavyItemsCard::showReveals() {
    for (HeavyItemRow* row : rowViews_)
        if (!row->isHidden()) row->offerReveal(offersReveal(row->relativePath()));
}

void HeavyItemsCard::expand() {
    if (expanded_) return;
    expanded_ = true;
    refresh();
}

void HeavyItemsCard::refresh() {
    shown_->markFresh();
    PatrolPresenter::HeavyItemsInput input;
    input.items = &model_.heavyItems();
    input.removed = &model_.liveRemovedBytesByPath();
    input.hasPreviousSnapshot = model_.previousSnapshot() != nullptr;
    if (figures_.isKnown())
        input.remainingBytes = PatrolPresenter::remainingBytes(figures_.totalBytes(), model_.liveRemovedBytesByPath());
    input.expanded = expanded_;
    const PatrolPresenter::HeavyItems card = PatrolPresenter::heavyItems(input);

    if (title_->text() != card.title) title_->setText(card.title);
    if (subtitle_->text() != card.subtitle) subtitle_->setText(card.subtitle);
    // Rows are filled in place; only missing ones are made, at the end.
    const size_t shownBefore = size_t(std::count_if(rowViews_.begin(), rowViews_.end(),
                                                    [](const HeavyItemRow* row) { return !row->isHidden(); }));
    while (rowViews_.size() < card.rows.size()) addRow();
    for (size_t i = 0; i < rowViews_.size(); ++i) {
        const bool used = i < card.rows.size();
        if (used) {
            rowViews_[i]->set(card.rows[i], card.revealTitle);
            rowViews_[i]->offerReveal(offersReveal(card.rows[i].relativePath));
        }
        rowViews_[i]->setVisible(used);
        dividers_[i]->setVisible(used && card.rows[i].divider);
    }
    rows_->setVisible(!card.rows.empty());
    // "Show all" pressed by keyboard goes: the keyboard goes on to the first
    // row it brought in, before the button's going sends it elsewhere.
    // A row whose item is not seen (gone, or not looked at yet) offers
    // nothing to go to: the next one that does takes it.
    QWidget* firstNew = nullptr;
    if (showAll_->hasFocus() && !card.showAllTitle)
        for (size_t i = shownBefore; i < card.rows.size() && !firstNew; ++i)
            if (!rowViews_[i]->revealButton()->isHidden()) firstNew = rowViews_[i]->revealButton();
    if (firstNew) {
        firstNew->setFocus(Qt::OtherFocusReason);
        // Once the page has laid the new rows out.
        QTimer::singleShot(0, firstNew, [firstNew] {
            if (firstNew->hasFocus()) FocusOrder::reveal(firstNew);
        });
    }
    showAll_->setVisible(card.showAllTitle.has_value());
    showAll_->setText(card.showAllTitle.value_or(QString()));
    prepareRows();
}

void HeavyItemsCard::addRow() {
    auto* row = new HeavyItemRow(rows_);
    row->hide();
    connect(row->revealButton(), &QAbstractButton::clicked, this, [this, row] { reveal(row->relativePath()); });
    auto* line = rowDivider(rows_);
    line->hide();
    rowsLayout_->addWidget(row);
    rowsLayout_->addWidget(line);
    rowViews_.push_back(row);
    dividers_.push_back(line);
}

void HeavyItemsCard::prepareRows() {
    // The rows "Show all" would need are made ahead, hidden, one per frame, so
    // expanding only fills and shows them.
    if (preparing_ || expanded_ || rowViews_.size() >= model_.heavyItems().size()) return;
    preparing_ = true;
    FrameSteps::post(this, [this] {
        preparing_ = false;
        if (expanded_ || rowViews_.size() >= model_.heavyItems().size()) return;
        addRow();
        rowViews_.back()->ensurePolished();
        prepareRows();
    });
}

void HeavyItemsCard::reveal(const std::string& relativePath) {
    // Only the place seen through the held folder, never the path as it
    // stands now: another folder or a link may have taken the realm's place.
    if (!offersReveal(relativePath)) return;
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    model_.reveal({seen_.at(relativePath)});
}

}  // namespace varneth
