/*
 * Builds the main window's sidebar: a header button that shows the territories, the Desktop tidy
 * section, realm rows followed by shortcut buttons, and buttons to grant another realm and patrol
 * all realms. Each refresh collects the model's grants, active root, patrol state, reachability
 * and realm identities into a SidebarInput. SidebarPresenter turns that input into the
 * SidebarState whose texts are applied here. When only the active realm changed, the rows are
 * updated in place; otherwise they are rebuilt, and keyboard focus is carried over to the matching
 * new widget. Rows ask to select a realm, to grant it again, or, after a dialog, to remove it.
 */
#include "screens/navigation/sidebar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/dialog_presenter.h"
#include "model/grant_flow.h"
#include "model/haptics.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "realms/realm_identity_store.h"
#include "screens/common/scene_context.h"
#include "screens/common/sweep_state.h"
#include "screens/navigation/desktop_tidy_section.h"
#include "screens/navigation/sidebar_style.h"
#include "ui/app_fonts.h"
#include "ui/art_view.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/shared_geometry.h"
#include "ui/shield_colours.h"
#include "ui/tactile_press.h"

namespace varneth {

namespace {

// The shield's side in pixels, drawn 8 pixels (kRowInset) in from the row's left edge.
constexpr int kShieldSide = 22;
constexpr int kRowHeight = 30;
constexpr int kRowInset = 8;
// The right and bottom strip kept out of a row's body; sizeHint adds it back so the row still gets
// its full size.
constexpr int kPressRoom = 2;

void haptic(AppModel& model, Haptics::Pattern pattern) { model.platform().haptics->perform(pattern); }

// The header: the mascot beside "VARNETH" and "Local storage patrol". Its
// parts take no clicks, so the whole header is one button.
class SidebarHeaderButton : public QAbstractButton {
public:
    // Texts come from the SidebarState passed in at construction and are not updated later.
    SidebarHeaderButton(const SidebarState& state, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("sidebar.header"));
        setAccessibleName(state.headerAccessibleName);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(9);
        auto* hero = new ArtView(QStringLiteral("KobbinHero"), this);
        hero->setObjectName(QStringLiteral("sidebar.hero"));
        hero->setFixedSize(48, 48);
        hero->setAccessibleName(QString());  // decorative: the button says where it goes
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        title_ = new QLabel(state.headerTitle, this);
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(TextStyle::weighted(TextStyle::headline(AppFonts::Design::rounded), QFont::Black));
        subtitle_ = new QLabel(state.headerSubtitle, this);
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setFont(TextStyle::caption());
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        layout->addWidget(hero, 0, Qt::AlignVCenter);
        layout->addLayout(texts);
        layout->addStretch(1);
        // The art and labels let presses fall through, so every click on the header reaches this
        // button.
        for (QWidget* part : {static_cast<QWidget*>(hero), static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        followLook(this, [this](const Look& look) {
            SidebarStyle::setTextColor(title_, look.color(PaletteColor::ink));
            SidebarStyle::setTextColor(subtitle_, look.color(PaletteColor::ink, 0.64));
        });
        TactilePress::attach(this);
    }

protected:
    // The header draws no background, only the focus ring when keyboard focus shows it.
    void paintEvent(QPaintEvent*) override {
        if (!FocusRing::shows(*this)) return;
        QPainter painter(this);
        FocusRing::paint(painter, QRectF(rect()), 8, FocusRing::color(currentLook()));
    }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

// "Grant again…": a link in the caption font, in the colour it is given.
class CaptionLinkButton : public QAbstractButton {
public:
    CaptionLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        // setText turns an "&" in the title into a mnemonic shortcut; this clears it.
        setShortcut(QKeySequence());
        setFont(TextStyle::caption());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        TactilePress::attach(this);
    }
    // The text's advance plus 4, which matches the 2 pixels of padding on each side that
    // paintEvent leaves.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont f = font();
        // Underlined only while the pointer is over it; WA_Hover makes entering and leaving
        // repaint the link.
        f.setUnderline(underMouse());
        painter.setFont(f);
        painter.setPen(color_);
        painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        if (FocusRing::shows(*this)) FocusRing::paint(painter, QRectF(rect()), 4, FocusRing::color(currentLook()));
    }

private:
    QColor color_;
};

// `wanted` made readable on the sidebar and on a row tinted with `tint`, as
// the active row is: a disconnected row's texts read on either.
QColor readableOnRow(const Look& look, const QColor& wanted, tessik::RealmIdentity::Tincture tint) {
    // The sidebar surface is paperShade at 78% over the paper, the same wash paintEvent fills. The
    // active surface is the tint at 16% alpha over that, as RealmRowView::paintEvent draws it.
    const QColor sidebar = look.onPaper(look.color(PaletteColor::paperShade, 0.78));
    const QColor colour = shieldColours(look).color(tint);
    const QColor active = composite(QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), 0.16), sidebar);
    QColor made = wanted;
    // A second round for a surface the first made worse.
    for (int round = 0; round < 2; ++round) made = look.readable(look.readable(made, sidebar), active);
    return made;
}

}  // namespace

// ---- Realm row ----

RealmRowButton::RealmRowButton(const QString& name, const tessik::RealmIdentity& identity, QWidget* parent)
    : QAbstractButton(parent), name_(name), identity_(identity), press_(new PressAnimator(this)) {
    setObjectName(QStringLiteral("sidebar.realmButton"));
    setAccessibleName(name);
    setToolTip(SidebarStyle::plainToolTip(name));
    // The name is a folder's: an "&" in it is a letter, never a shortcut.
    setShortcut(QKeySequence());
    setFont(TextStyle::body());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    connect(press_, &PressAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

QSize RealmRowButton::sizeHint() const {
    // For example, with a name 100 pixels wide the hint is 8*2 + 22 + 8 + 100 + 2 = 148 pixels
    // wide and 30 high.
    return {kRowInset * 2 + kShieldSide + 8 + QFontMetrics(font()).horizontalAdvance(name_) + kPressRoom, kRowHeight};
}

// The minimum, 16 + 22 + 40 = 78 pixels, leaves the name about 40 pixels before it is elided.
QSize RealmRowButton::minimumSizeHint() const { return {kRowInset * 2 + kShieldSide + 40, kRowHeight}; }

QRectF RealmRowButton::nameRect() const {
    // The name starts at 8 + 22 + 8 = 38 pixels and ends kRowInset before the press room; the
    // width is clamped at 0 for very narrow rows.
    const double x = kRowInset + kShieldSide + 8;
    return {x, 0, std::max(0.0, width() - kPressRoom - kRowInset - x), double(height() - kPressRoom)};
}

QString RealmRowButton::shownName() const {
    // The middle of the name is elided, so both its start and its end stay readable.
    return QFontMetrics(font()).elidedText(name_, Qt::ElideMiddle, int(nameRect().width()));
}

void RealmRowButton::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    // Painting happens inside the body only; the strip of press room is what the press transform
    // can grow into.
    const QRectF body(0, 0, width() - kPressRoom, height() - kPressRoom);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double progress = press_->progress();
    painter.setTransform(SharedGeometry::pressTransform(body, progress));
    // The opacity is the press opacity, times 0.42 when the row is disabled, i.e. disconnected.
    painter.setOpacity(SharedGeometry::pressLook(progress).opacity * (isEnabled() ? 1.0 : 0.42));
    if (underMouse() && isEnabled()) {
        QPainterPath hover;
        hover.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(hover, look.color(PaletteColor::ink, 0.07));
    }
    if (FocusRing::shows(*this)) FocusRing::paint(painter, body, 7, FocusRing::color(look));
    // The shield is rendered on each paint, at the widget's device pixel ratio, in the current
    // look's colours.
    const QImage shield = ShieldDrawing::renderWithShadow(QSize(kShieldSide, kShieldSide), devicePixelRatioF(),
                                                          identity_, shieldColours(look));
    // The shield is centred vertically in the body, e.g. (28 - 22) / 2 = 3 pixels from the top in
    // a 30-pixel row.
    painter.drawImage(QRectF(kRowInset, (body.height() - kShieldSide) / 2, kShieldSide, kShieldSide), shield);
    painter.setPen(look.color(PaletteColor::ink));
    painter.setFont(font());
    painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
}

RealmRowView::RealmRowView(const SidebarRealmRow& row, const SidebarState& texts, QWidget* parent)
    : QWidget(parent), row_(row), button_(new RealmRowButton(row.name, row.identity, this)) {
    setObjectName(QStringLiteral("sidebar.realmRow"));
    // Dynamic properties that mirror the row; setActive keeps "active" in step with row_.
    setProperty("realmPath", QString::fromStdString(row.grant.path));
    setProperty("active", row.active);
    setProperty("connected", row.connected);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A disconnected row's button is disabled, so it can't be clicked and never emits
    // selectRequested.
    button_->setEnabled(row.connected);
    layout->addWidget(button_);
    if (!row.connected) {
        // Its button chooses nothing, so takes no keyboard; the row does, in
        // its place, for its menu (Remove Realm…), which a Tab must reach.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(row.name);
        setAccessibleDescription(texts.disconnectedText);
    }
    connect(button_, &QAbstractButton::clicked, this, [this] { Q_EMIT selectRequested(row_.grant); });

    if (!row.connected) {
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("sidebar.disconnectedLine"));
        auto* lineLayout = new QHBoxLayout(line);
        // The warning line is indented 8 + 20 pixels.
        lineLayout->setContentsMargins(kRowInset + 20, 0, 0, 4);
        lineLayout->setSpacing(6);
        auto* warning = new QLabel(texts.disconnectedText, line);
        warning->setObjectName(QStringLiteral("sidebar.disconnected"));
        warning->setTextFormat(Qt::PlainText);
        warning->setFont(TextStyle::caption());
        auto* regrant = new CaptionLinkButton(texts.regrantTitle, line);
        regrant->setObjectName(QStringLiteral("sidebar.regrantButton"));
        // Both colours are recomputed on each look change, against the sidebar and against this
        // row's own tint.
        followLook(warning, [this, warning, regrant](const Look& look) {
            SidebarStyle::setTextColor(warning, readableOnRow(look, SidebarStyle::systemOrange(look), row_.tint));
            regrant->setColor(readableOnRow(look, look.text(PaletteColor::fernDark), row_.tint));
        });
        lineLayout->addWidget(warning, 0, Qt::AlignVCenter);
        lineLayout->addWidget(regrant, 0, Qt::AlignVCenter);
        lineLayout->addStretch(1);
        layout->addWidget(line);
        connect(regrant, &QAbstractButton::clicked, this, [this] { Q_EMIT regrantRequested(row_.grant); });
    }

    // On the row rather than the button, so a disconnected (disabled) row offers it too.
    auto* remove = new QAction(texts.removeActionTitle, this);
    remove->setObjectName(QStringLiteral("sidebar.removeRealmAction"));
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT removeRequested(row_.grant); });
    addAction(remove);
    // A menu of its own, named, as the other rows' menus are.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A new menu is built for each request and deleted when it closes. It lists the row's own
    // actions, which means Remove Realm.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("sidebar.realmMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(actions());
        menu->popup(mapToGlobal(at));
    });
}

// Compares every field except `active`; a row that differs only in that flag counts as shown, so
// updateRows can just call setActive.
bool RealmRowView::shows(const SidebarRealmRow& row) const {
    SidebarRealmRow shown = row_;
    shown.active = row.active;
    return shown == row;
}

void RealmRowView::setActive(bool active) {
    // An unchanged flag returns early, with no property write and no repaint.
    if (row_.active == active) return;
    row_.active = active;
    setProperty("active", active);
    update();
}

// The widget that takes Tab for this row: the button when connected, the row itself when
// disconnected.
QWidget* RealmRowView::keyboardStop() { return row_.connected ? static_cast<QWidget*>(button_) : this; }

QAbstractButton* RealmRowView::regrantButton() const {
    // Only disconnected rows have a regrant button; connected rows return null.
    return findChild<QAbstractButton*>(QStringLiteral("sidebar.regrantButton"));
}

void RealmRowView::paintEvent(QPaintEvent*) {
    const bool ringed = FocusRing::shows(*this);
    // Inactive rows without a focus ring paint nothing, and the sidebar's wash shows through.
    if (!row_.active && !ringed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0, 0, -kPressRoom, -kPressRoom);
    if (row_.active) {
        QPainterPath path;
        path.addRoundedRect(body, 7, 7);
        const QColor tint = shieldColours(currentLook()).color(row_.tint);
        // The same 16% tint that readableOnRow assumes for the active surface.
        painter.fillPath(path, QColor::fromRgbF(tint.redF(), tint.greenF(), tint.blueF(), 0.16));
    }
    if (ringed) FocusRing::paint(painter, body, 7, FocusRing::color(currentLook()));
}

// ---- Sidebar ----

SidebarView::SidebarView(const SceneContext& context, SweepState& window, QWidget* parent)
    : QWidget(parent),
      context_(context),
      model_(context.model),
      window_(window) {
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(220);
    // Presenting an empty input gives the header and titles their texts before the first real
    // refresh.
    state_ = SidebarPresenter::present({});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sidebar.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area never takes focus itself, so Tab passes straight into its content.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* content = new QWidget(scroll_);
    // Given to the scroll area while still empty: it sizes and shows what it
    // is given at once, which for the whole sidebar was a second layout pass
    // at a width the sidebar does not have (and turns background filling on).
    scroll_->setWidget(content);
    // Seen through to the sidebar's wash, with no style sheet: a sheet's
    // colours are fixed when it polishes and stay through a change of look.
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->setSpacing(0);

    header_ = new SidebarHeaderButton(state_, content);
    layout->addWidget(header_);
    // Spacing of 8 + 10 pixels.
    layout->addSpacing(8 + 10);

    tidy_ = new DesktopTidySection(model_, window_, content);
    layout->addWidget(tidy_);
    layout->addSpacing(18);

    realmsTitle_ = SidebarStyle::sectionTitle(state_.realmsTitle, content);
    realmsTitle_->setObjectName(QStringLiteral("sidebar.realmsTitle"));
    layout->addWidget(realmsTitle_);
    layout->addSpacing(6);
    rows_ = new QWidget(content);
    rows_->setObjectName(QStringLiteral("sidebar.realms"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    layout->addWidget(rows_);
    layout->addSpacing(18);

    grantAnother_ = new KobbinButton(QString(), KobbinButton::Kind::plain, content);
    grantAnother_->setObjectName(QStringLiteral("sidebar.grantAnother"));
    grantAnother_->setLeadingAligned(true);
    grantAnother_->setWrapsTitle(true);
    patrolAll_ = new KobbinButton(QString(), KobbinButton::Kind::plain, content);
    patrolAll_->setObjectName(QStringLiteral("sidebar.patrolAll"));
    patrolAll_->setLeadingAligned(true);
    patrolAll_->setWrapsTitle(true);
    layout->addWidget(grantAnother_);
    layout->addSpacing(2);
    layout->addWidget(patrolAll_);
    layout->addStretch(1);

    connect(header_, &QAbstractButton::clicked, this, [this] {
        haptic(model_, Haptics::Pattern::generic);
        model_.territories().showTerritories();
    });
    connect(grantAnother_, &QAbstractButton::clicked, this, [this] { model_.grantFlow().grantRealm(); });
    connect(patrolAll_, &QAbstractButton::clicked, this, [this] { model_.patrols().patrolAllRealms(); });
    // Only these fields change the rows and buttons; the tidy section listens for its own fields.
    connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        switch (field) {
            case AppModel::Field::grants:
            case AppModel::Field::realmReachability:
            case AppModel::Field::activeRootURL:
            case AppModel::Field::isPatrolling:
            case AppModel::Field::realmIdentityStore: refresh(); break;
            default: break;
        }
    });
    refresh();
}

// The preferred width is 286 pixels, and setMinimumWidth allows down to 220.
QSize SidebarView::sizeHint() const { return {286, 600}; }

void SidebarView::refresh() {
    SidebarInput input;
    input.grants = model_.grants();
    input.activeRoot = model_.activeRootURL();
    input.isPatrolling = model_.isPatrolling();
    const RealmReachability& reachability = model_.realmReachability();
    // Both callbacks read model state through references captured here.
    input.canOpen = [&reachability](const tessik::FileUrl& url) { return reachability.opens(url); };
    input.identity = [this](const std::string& path) { return model_.realmIdentityStore().identity(path); };
    input.locations = SidebarLocations::of(reachability);
    state_ = SidebarPresenter::present(input);

    realmsTitle_->setText(state_.realmsTitle);
    grantAnother_->setText(state_.grantAnotherTitle);
    grantAnother_->setSymbol(state_.grantAnotherSymbol);
    patrolAll_->setText(state_.patrolAllTitle);
    patrolAll_->setSymbol(state_.patrolAllSymbol);
    patrolAll_->setEnabled(state_.patrolAllEnabled);
    // When the rows can't be updated in place, they are built anew.
    if (!updateRows()) rebuildRows();
}

bool SidebarView::updateRows() {
    // A realm chosen, a patrol begun or a look at the folders that found
    // nothing new leave the rows as they are: making every row anew (shields,
    // layout, a second layout pass of the column) held a realm change's frame.
    if (state_.shortcuts != shownShortcuts_ || state_.realms.size() != rowViews_.size()) return false;
    for (size_t i = 0; i < rowViews_.size(); ++i)
        if (!rowViews_[i]->shows(state_.realms[i])) return false;
    // Every row still shows its realm, so only the active flags may have changed.
    for (size_t i = 0; i < rowViews_.size(); ++i) rowViews_[i]->setActive(state_.realms[i].active);
    return true;
}

void SidebarView::rebuildRows() {
    // Where the keyboard is among the rows, or was when a dialog over the
    // window (the folder picker) took it: the same place in the new rows
    // takes it, before the old ones go, or Qt hands it to the header.
    struct Kept {
        std::string realm;
        size_t index = 0;
        bool onRegrant = false;
        QString shortcut;
    };
    std::optional<Kept> kept;
    // Focus outside the rows is left as it is. Inside the rows, it is recorded by realm path and
    // index, or, failing that, by a focused shortcut's name.
    if (QWidget* focus = window()->focusWidget(); focus && rows_->isAncestorOf(focus)) {
        for (size_t i = 0; i < rowViews_.size() && !kept; ++i)
            if (rowViews_[i] == focus || rowViews_[i]->isAncestorOf(focus))
                kept = Kept{rowViews_[i]->row().grant.path, i, focus == rowViews_[i]->regrantButton(), {}};
        if (!kept && !focus->property("shortcutName").isNull())
            kept = Kept{{}, 0, false, focus->property("shortcutName").toString()};
    }
    // Kept for the fallback below, which restores focus by index only when the number of rows has
    // not changed.
    const size_t shownBefore = rowViews_.size();

    rowViews_.clear();
    shownShortcuts_ = state_.shortcuts;
    std::vector<QWidget*> old;
    // The old widgets are taken out of the layout but stay alive in `old` until the new ones have
    // the focus.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (item->widget()) old.push_back(item->widget());
        delete item;
    }
    for (const SidebarRealmRow& row : state_.realms) {
        auto* view = new RealmRowView(row, state_, rows_);
        connect(view, &RealmRowView::selectRequested, this, [this](const tessik::Grant& grant) {
            select(tessik::FileUrl::fromPath(grant.path));
        });
        connect(view, &RealmRowView::removeRequested, this, &SidebarView::requestRemoval);
        connect(view, &RealmRowView::regrantRequested, this,
                [this](const tessik::Grant& grant) { model_.grantFlow().regrant(grant); });
        rowsLayout_->addWidget(view);
        rowViews_.push_back(view);
    }
    for (const SidebarShortcut& shortcut : state_.shortcuts) {
        auto* button = new KobbinButton(shortcut.name, KobbinButton::Kind::plain, rows_);
        button->setObjectName(QStringLiteral("sidebar.shortcut"));
        button->setProperty("shortcutName", shortcut.name);
        button->setSymbol(shortcut.systemImage);
        button->setLeadingAligned(true);
        button->setWrapsTitle(true);
        const tessik::FileUrl url = shortcut.url;
        connect(button, &QAbstractButton::clicked, this, [this, url] { select(url); });
        rowsLayout_->addWidget(button);
    }

    if (kept) {
        QWidget* target = nullptr;
        if (!kept->shortcut.isEmpty()) {
            // The old shortcut buttons are still children of rows_ with the same object name, so
            // they are skipped.
            for (auto* button : rows_->findChildren<QWidget*>(QStringLiteral("sidebar.shortcut")))
                if (!std::count(old.begin(), old.end(), button) && button->property("shortcutName") == kept->shortcut)
                    target = button;
        } else {
            RealmRowView* row = nullptr;
            for (RealmRowView* view : rowViews_)
                if (view->row().grant.path == kept->realm) row = view;
            // A realm given another folder by "Grant again…" keeps its place.
            if (!row && rowViews_.size() == shownBefore && kept->index < rowViews_.size()) row = rowViews_[kept->index];
            // Focus returns to the regrant link if it was there and the new row still has one;
            // otherwise it goes to the row's keyboard stop.
            if (row) target = kept->onRegrant && row->regrantButton() ? row->regrantButton() : row->keyboardStop();
        }
        if (target) {
            // The new widgets are not visible yet, so the target and its parents up to rows_ are
            // shown first, letting setFocus take effect at once.
            for (QWidget* up = target; up && up != rows_; up = up->parentWidget()) up->show();
            target->setFocus(Qt::OtherFocusReason);
        }
    }
    // Later, not now: the refresh may come from a click on one of these rows.
    for (QWidget* widget : old) {
        // The old widgets are hidden now, so they leave the screen and the layout at once; they
        // are deleted once the event loop runs again.
        widget->hide();
        widget->deleteLater();
    }
}

// Matches each row's grant path as a standardized directory URL path against `path`; returns null
// when no row matches.
QWidget* SidebarView::realmControl(const QString& path) const {
    for (RealmRowView* row : rowViews_) {
        if (QString::fromStdString(tessik::FileUrl::fromPath(row->row().grant.path, true).standardized().path()) == path)
            return row->keyboardStop();
    }
    return nullptr;
}

void SidebarView::select(const tessik::FileUrl& url) {
    haptic(model_, Haptics::Pattern::generic);
    model_.selectRealm(url);
}

void SidebarView::requestRemoval(const tessik::Grant& grant) {
    // pendingRemoval_ is held while the dialog is open and cleared when it is answered, if this
    // sidebar still exists.
    pendingRemoval_ = grant;
    // The answer acts on the model even when this sidebar was rebuilt meanwhile:
    // the user confirmed that removal.
    QPointer<SidebarView> self(this);
    QPointer<AppModel> model(&model_);
    context_.dialogs.present(SidebarPresenter::removalDialog(grant), [self, model, grant](int index) {
        if (self) self->pendingRemoval_.reset();
        // Only answer 0 removes the realm; any other answer, or a model already gone, changes
        // nothing.
        if (index != 0 || !model) return;
        haptic(*model, Haptics::Pattern::levelChange);
        model->grantFlow().removeRealm(grant);
    });
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look look = currentLook();
    // The sidebar's wash, with a 1-pixel rule in ink at 10% along the right edge.
    PaintBands::fillRect(painter, rect(), look.color(PaletteColor::paperShade, 0.78));
    PaintBands::fillRect(painter, QRectF(width() - 1, 0, 1, height()), look.color(PaletteColor::ink, 0.1));
}

void SidebarView::showEvent(QShowEvent* event) {
    // The base handler runs first, then the grant flow looks at the folders again.
    QWidget::showEvent(event);
    // A folder may have gone or come back while no window showed.
    model_.grantFlow().lookAtFolders();
}

}  // namespace varneth
