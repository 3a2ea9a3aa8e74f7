/*
 * Builds the automation card for the grant that covers the active realm: a cadence picker and a
 * foldable list of filing rules with an add row. Each change is written first to the model's
 * automation or file-actions settings. refresh then reads the stored cadence and rules back,
 * passes them with the draft name and any refusal through AutomationPresenter::present, and
 * applies the result to the widgets. The rule rows are rebuilt whole on every refresh. keyboardAt_
 * carries the keyboard focus across a keyboard removal into the next rebuild.
 */
#include "screens/patrol/automation_card_view.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "model/url_containment.h"
#include "realms/grant.h"
#include "realms/realm_rule.h"
#include "review/patrol_cadence.h"
#include "scan/file_kind.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/page_picker.h"
#include "ui/symbol_label.h"
#include "ui/symbol_label_view.h"
#include "ui/tactile_press.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The grant's path as a file URL. It keys the realm's rules when they are read and saved, and it
// is compared when choosing the covering grant.
tessik::FileUrl realmURL(const tessik::Grant& grant) { return tessik::FileUrl::fromPath(grant.path, true); }

// "Filing rules": a chevron that turns down while the rules are shown.
class DisclosureButton : public QAbstractButton {
public:
    // setText on a button sets a mnemonic shortcut from any ampersand, so clearing the shortcut
    // keeps the title from acting as one.
    DisclosureButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setShortcut(QKeySequence());
        setCheckable(true);
        setFont(TextStyle::body());
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so a mouse click does not take the keyboard focus.
        setFocusPolicy(Qt::TabFocus);
        TactilePress::attach(this);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Text width plus 26 px leaves room for the chevron at x 2–12 and the text starting at x
        // 20. The height is at least 16 px plus 6.
        return {metrics.horizontalAdvance(text()) + 26, std::max(metrics.height(), 16) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Look look = currentLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int chevron = 10;
        // A 10 px square at x 2, centred vertically.
        const QRectF box(2, (height() - chevron) / 2.0, chevron, chevron);
        painter.save();
        painter.translate(box.center());
        // The painter moves to the box centre, rotates 90° so the right-pointing chevron points
        // down, and moves back. save and restore keep the rotation off the text.
        if (isChecked()) painter.rotate(90);
        painter.translate(-box.center());
        painter.drawPixmap(box.toRect(), SymbolImage::pixmap(Symbol::chevronRight, QSize(chevron, chevron),
                                                             look.color(PaletteColor::ink, 0.64),
                                                             devicePixelRatioF()));
        painter.restore();
        painter.setPen(look.color(PaletteColor::ink));
        painter.setFont(font());
        painter.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (FocusRing::shows(*this)) FocusRing::paint(painter, QRectF(rect()), 6, FocusRing::color(look));
    }
};

// The rule row's trash button: the symbol alone.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        TactilePress::attach(this);
    }
    // A fixed 22 px square: the 16 px symbol with a 3 px margin on every side.
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Look look = currentLook();
        QPainter painter(this);
        const QRect box(3, 3, 16, 16);
        painter.drawPixmap(box, SymbolImage::pixmap(Symbol::trash, box.size(),
                                                    look.color(PaletteColor::ink, underMouse() ? 0.9 : 0.64),
                                                    devicePixelRatioF()));
        if (FocusRing::shows(*this)) FocusRing::paint(painter, QRectF(rect()), 5, FocusRing::color(look));
    }
};

// The grant the active realm belongs to: its own, else the closest one above it.
std::optional<tessik::Grant> coveringGrant(const AppModel& model) {
    // With no active realm there is no grant, and the card becomes the hidden placeholder.
    const auto& active = model.activeRootURL();
    if (!active) return std::nullopt;
    const tessik::FileUrl root = active->standardized();
    std::optional<tessik::Grant> best;
    size_t bestLength = 0;
    for (const tessik::Grant& grant : model.grants()) {
        const tessik::FileUrl url = realmURL(grant).standardized();
        // Only grants for which isInside(root, url) holds are considered.
        if (!isInside(root, url)) continue;
        // The longest standardized path wins, and on equal length the earlier grant stays. For an
        // active /a/b/c with grants /a and /a/b, the result is /a/b.
        if (!best || url.path().size() > bestLength) {
            best = grant;
            bestLength = url.path().size();
        }
    }
    return best;
}

}  // namespace

// Lays out the cadence row, the stand-guard note, the disclosure, the rules body and a stretch. It
// then wires the signals, hides the rules body and refreshes once, so the widgets start from the
// stored settings.
AutomationCardView::AutomationCardView(AppModel& model, tessik::Grant grant, QWidget* parent)
    : KobbinCard(18, parent), model_(model), grant_(std::move(grant)) {
    setObjectName(QStringLiteral("automation.card"));
    auto* layout = contentLayout();
    layout->setSpacing(10);
    // The whole card's height, so wrapped texts get the lines they need; spare
    // height goes below the last row.
    layout->setAlignment(Qt::Alignment());

    auto* cadenceRow = new QHBoxLayout;
    cadenceRow->setSpacing(8);
    title_ = new ElidedLabel(QString(), this);
    title_->setObjectName(QStringLiteral("automation.title"));
    title_->setFont(TextStyle::weighted(TextStyle::body(), QFont::DemiBold));
    setLabelColor(title_, LookColour{PaletteColor::ink});
    cadencePicker_ = new PagePicker(this);
    cadencePicker_->setObjectName(QStringLiteral("automation.cadencePicker"));
    cadencePicker_->setAccessibleName(QStringLiteral("Cadence"));
    QStringList names;
    for (tessik::PatrolCadence cadence : tessik::PatrolCadence::allCases())
        names << AutomationPresenter::cadenceName(cadence);
    cadencePicker_->setSegments(names);
    // Segments are named by index in allCases order, which is the same order chooseCadence uses to
    // map an index back to a cadence.
    for (int i = 0; i < cadencePicker_->count(); ++i)
        cadencePicker_->segment(i)->setObjectName(QStringLiteral("automation.cadence.%1").arg(i));
    cadencePicker_->setFixedWidth(280);
    connect(cadencePicker_, &PagePicker::activated, this, &AutomationCardView::chooseCadence);
    cadenceRow->addWidget(title_, 1);
    cadenceRow->addWidget(cadencePicker_, 0, Qt::AlignVCenter);
    layout->addLayout(cadenceRow);

    standGuardNote_ = new WrappedLabel(AutomationPresenter::standGuardNote, this);
    standGuardNote_->setObjectName(QStringLiteral("automation.standGuardNote"));
    standGuardNote_->setFont(TextStyle::caption());
    followColour(standGuardNote_, LookColour{PaletteColor::ink, 0.64});
    layout->addWidget(standGuardNote_);

    auto* disclosure = new DisclosureButton(QStringLiteral("Filing rules"), this);
    disclosure_ = disclosure;
    disclosure_->setObjectName(QStringLiteral("automation.rulesDisclosure"));
    layout->addWidget(disclosure_, 0, Qt::AlignLeft);

    rulesBody_ = new QWidget(this);
    rulesBody_->setObjectName(QStringLiteral("automation.rules"));
    auto* body = new QVBoxLayout(rulesBody_);
    body->setContentsMargins(0, 8, 0, 0);
    body->setSpacing(10);
    auto* note = new WrappedLabel(AutomationPresenter::filingRulesNote, rulesBody_);
    note->setFont(TextStyle::caption());
    followColour(note, LookColour{PaletteColor::ink, 0.64});
    body->addWidget(note);
    rulesList_ = new QVBoxLayout;
    rulesList_->setSpacing(10);
    body->addLayout(rulesList_);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    kindPicker_ = new QComboBox(rulesBody_);
    kindPicker_->setObjectName(QStringLiteral("automation.add.kind"));
    kindPicker_->setAccessibleName(QStringLiteral("Kind"));
    for (tessik::FileKind kind : AutomationPresenter::draftKinds())
        kindPicker_->addItem(AutomationPresenter::kindName(kind), static_cast<int>(static_cast<tessik::FileKind::Value>(kind)));
    kindPicker_->setFixedWidth(130);
    folderName_ = new QLineEdit(rulesBody_);
    folderName_->setObjectName(QStringLiteral("automation.add.folderName"));
    folderName_->setPlaceholderText(QStringLiteral("Folder name"));
    // The field gives up width before anything is cut; the check box has a row
    // of its own, so the row fits the page's narrowest column in any font.
    folderName_->setMinimumWidth(90);
    folderName_->setMaximumWidth(220);
    afterPatrol_ = new QCheckBox(QStringLiteral("Also file right after each patrol"), rulesBody_);
    afterPatrol_->setObjectName(QStringLiteral("automation.add.afterPatrol"));
    afterPatrol_->setFont(TextStyle::caption());
    addButton_ = new KobbinButton(QStringLiteral("Add"), KobbinButton::Kind::bordered, rulesBody_);
    addButton_->setObjectName(QStringLiteral("automation.add.button"));
    addRow->addWidget(kindPicker_);
    addRow->addWidget(folderName_, 1);
    addRow->addWidget(addButton_);
    addRow->addStretch(0);
    body->addLayout(addRow);
    body->addWidget(afterPatrol_, 0, Qt::AlignLeft);

    refusalLabel_ = new WrappedLabel(QString(), rulesBody_);
    refusalLabel_->setObjectName(QStringLiteral("automation.add.refusal"));
    refusalLabel_->setFont(TextStyle::caption());
    followColour(refusalLabel_, LookColour{PaletteColor::red});
    body->addWidget(refusalLabel_);
    layout->addWidget(rulesBody_);
    // The stretch takes the spare height below the rules body.
    layout->addStretch(1);

    // The disclosure's checked state drives the body's visibility. It starts unchecked, matching
    // the body being hidden in the last step.
    connect(disclosure_, &QAbstractButton::toggled, rulesBody_, &QWidget::setVisible);
    // Any edit drops the last refusal, so its message lasts only until the name changes. The
    // refresh also updates whether Add is enabled.
    connect(folderName_, &QLineEdit::textChanged, this, [this] {
        refusal_.reset();
        refresh();
    });
    connect(addButton_, &QAbstractButton::clicked, this, &AutomationCardView::add);
    // Return in the name adds the rule typed, as Add does.
    connect(folderName_, &QLineEdit::returnPressed, this, &AutomationCardView::add);
    rulesBody_->setVisible(false);
    refresh();
}

void AutomationCardView::haptic() {
    // Platforms without haptics skip this silently.
    if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
}

void AutomationCardView::refresh() {
    AutomationPresenter::Input input;
    input.grantPath = grant_.path;
    input.cadence = model_.automation().cadence(grant_);
    input.rules = model_.fileActions().realmRules(realmURL(grant_));
    input.draftFolderName = folderName_->text();
    input.refusal = refusal_;
    const auto state = AutomationPresenter::present(input);

    // Feedback plays only when the stored cadence differs from the one last shown. The first
    // refresh just records it.
    if (shownCadence_ && *shownCadence_ != input.cadence) haptic();
    shownCadence_ = input.cadence;

    title_->setFullText(state.title);
    cadencePicker_->setCurrentIndex(state.cadenceIndex);
    standGuardNote_->setVisible(state.showsStandGuardNote);
    // Rows are rebuilt on every refresh, keystrokes in the name field included.
    rebuildRules(state.rules);
    addButton_->setEnabled(state.addEnabled);
    refusalLabel_->setText(state.refusal.value_or(QString()));
    refusalLabel_->setVisible(state.refusal.has_value());
}

void AutomationCardView::rebuildRules(const std::vector<AutomationPresenter::RuleRow>& rows) {
    std::vector<QWidget*> old;
    // takeAt(0) empties the list item by item. Layout items are deleted at once, while their
    // widgets are kept until the new rows are in place.
    while (QLayoutItem* item = rulesList_->takeAt(0)) {
        if (QWidget* widget = item->widget()) old.push_back(widget);
        delete item;
    }
    std::vector<QWidget*> removeButtons;
    for (const auto& row : rows) {
        auto* line = new QWidget(rulesBody_);
        line->setObjectName(QStringLiteral("automation.rule"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* kind = new QLabel(row.kindName, line);
        kind->setTextFormat(Qt::PlainText);
        kind->setObjectName(QStringLiteral("automation.rule.kind"));
        kind->setFixedWidth(90);
        kind->setFont(TextStyle::body());
        setLabelColor(kind, LookColour{PaletteColor::ink});
        auto* arrow = new QLabel(line);
        followLook(arrow, [arrow](const Look& look) {
            arrow->setPixmap(SymbolImage::pixmap(Symbol::arrowRight, QSize(12, 12), look.color(PaletteColor::ink, 0.45),
                                                 arrow->devicePixelRatioF()));
        });
        auto* folder = new ElidedLabel(row.folderName, line);
        // As wide as its name while there is room, elided when there is not.
        folder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        folder->setObjectName(QStringLiteral("automation.rule.folder"));
        folder->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
        setLabelColor(folder, LookColour{PaletteColor::ink});
        layout->addWidget(kind);
        layout->addWidget(arrow);
        layout->addWidget(folder);
        if (row.showsAfterPatrol) {
            auto* after = new SymbolLabelView(QStringLiteral("After patrol"), Symbol::figureHiking, line);
            after->setObjectName(QStringLiteral("automation.rule.afterPatrol"));
            after->setFont(TextStyle::caption());
            after->textLabel()->setFont(TextStyle::caption());
            setLabelColor(after->textLabel(), LookColour{PaletteColor::fernDark});
            followSymbolTint(after, LookColour{PaletteColor::fernDark});
            layout->addWidget(after);
        }
        layout->addStretch(1);
        auto* removeButton = new RemoveButton(line);
        removeButton->setObjectName(QStringLiteral("automation.rule.remove"));
        removeButton->setAccessibleName(row.removeAccessibleName);
        removeButton->setToolTip(row.removeAccessibleName);
        connect(removeButton, &QAbstractButton::clicked, this,
                [this, id = row.id, removeButton] { remove(id, removeButton->hasFocus()); });
        layout->addWidget(removeButton);
        rulesList_->addWidget(line);
        // Children created under an already visible parent stay hidden until shown, so each new
        // row is shown explicitly.
        line->setVisible(true);
        removeButtons.push_back(removeButton);
    }
    // The keyboard moves on before the rule it was on goes, so it never falls
    // out of the editor: on the rule that took the removed one's place, the
    // one before when the last went, the name field when none is left.
    if (keyboardAt_) {
        // Removing the 2nd of 3 rules gives place 1, and focus lands on new button 1, the former
        // third. Removing the 3rd of 3 gives place 2, clamped to 1, the new last. With none left,
        // focus goes to the name field.
        const size_t at = *keyboardAt_;
        // Cleared so that only this rebuild moves the focus.
        keyboardAt_.reset();
        QWidget* next = removeButtons.empty() ? static_cast<QWidget*>(folderName_)
                                              : removeButtons[std::min(at, removeButtons.size() - 1)];
        next->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* widget : old) {
        // Hidden now so the old rows vanish at once. Deletion waits because the clicked remove
        // button is one of them and is still inside its click.
        widget->hide();
        widget->deleteLater();
    }
}

void AutomationCardView::chooseCadence(int index) {
    const auto& cases = tessik::PatrolCadence::allCases();
    // An index outside the cadence list changes nothing.
    if (index < 0 || static_cast<size_t>(index) >= cases.size()) return;
    model_.automation().setCadence(cases[static_cast<size_t>(index)], grant_);
    refresh();
}

void AutomationCardView::add() {
    const QString name = AutomationPresenter::trimmedFolderName(folderName_->text());
    // A blank name does nothing, and Return in an empty field arrives here too.
    if (name.isEmpty()) return;
    if (auto refusal = AutomationPresenter::folderNameRefusal(name)) {
        // The typed name stays, so it can be corrected.
        refusal_ = std::move(refusal);
        refresh();
        return;
    }
    haptic();
    // The kind comes from the current item's data, stored as its Value.
    const auto kind = static_cast<tessik::FileKind::Value>(kindPicker_->currentData().toInt());
    // The rule is stored under the grant's realm URL.
    model_.fileActions().addRealmRule(kind, name.toStdString(), afterPatrol_->isChecked(), realmURL(grant_));
    // Ready for the next rule: the keyboard goes back to the name field before
    // the emptied field turns Add off under it.
    if (rulesBody_->isAncestorOf(QApplication::focusWidget())) folderName_->setFocus(Qt::OtherFocusReason);
    // Clearing emits textChanged, which drops any refusal and refreshes once. The refresh below
    // then also shows the unchecked box.
    folderName_->clear();
    afterPatrol_->setChecked(false);
    refresh();
}

void AutomationCardView::remove(const tessik::Uuid& id, bool byKeyboard) {
    haptic();
    // Rules are read again from storage, and the one to remove is found by id, not by row
    // position.
    auto rules = model_.fileActions().realmRules(realmURL(grant_));
    const auto at = std::find_if(rules.begin(), rules.end(), [&](const tessik::RealmRule& rule) { return rule.id == id; });
    // If the id is no longer stored, nothing is saved or rebuilt.
    if (at == rules.end()) return;
    // The removed rule's position, used to place the focus after the rebuild.
    const size_t place = size_t(at - rules.begin());
    rules.erase(at);
    // The whole list, minus the rule, is saved back.
    model_.fileActions().saveRealmRules(rules, realmURL(grant_));
    if (byKeyboard) keyboardAt_ = place;
    refresh();
}

QWidget* makeAutomationCard(const PageContext& context, QWidget* parent) {
    AppModel& model = context.scene.model;
    if (auto grant = coveringGrant(model)) return new AutomationCardView(model, *grant, parent);
    // Without a covering grant the host still gets a widget: an empty, hidden one.
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("automation.none"));
    empty->hide();
    return empty;
}

}  // namespace varneth
