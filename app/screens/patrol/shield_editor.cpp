/*
 * Builds the popover editor for a realm's shield and opens it for the active root. The editor
 * keeps a draft identity. Each chip holds a preview function that copies an identity with one
 * field set, plus a selected test. A click applies the chip's preview to the current draft and
 * reports it through onChange. It then redraws the large preview, every chip and each row's
 * ArrowChoice from the new draft. openShieldEditor saves per root path, and its reset reads the
 * result back from the identity store.
 */
#include "screens/patrol/shield_editor.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/haptics.h"
#include "realms/realm_identity_store.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "ui/app_fonts.h"
#include "ui/arrow_choice.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/popover.h"
#include "ui/shield_colours.h"
#include "ui/shield_view.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

using tessik::RealmIdentity;

// The inner width is 296 − 2 × 18 = 260, which fits six 36-point chips with 8 between them.
constexpr int kWidth = 296;
constexpr int kPadding = 18;
constexpr int kChip = 36;
constexpr int kChipSpacing = 8;

// Between a focused chip's edge and its ring, drawn by the editor around it.
constexpr double kRingGap = 2;

// One option: the shield with that option, marked when it is the current one.
class ShieldChip : public QAbstractButton {
public:
    explicit ShieldChip(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kChip, kChip);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
    }
    void setMarked(bool marked) {
        marked_ = marked;
        update();
    }
    bool marked() const { return marked_; }

protected:
    // The focus ring is painted by the editor outside the chip's bounds, so focus changes must
    // repaint the editor, not just the chip.
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        updateEditor();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        updateEditor();
    }
    void paintEvent(QPaintEvent*) override {
        // An unmarked chip paints nothing itself; only its shield child shows.
        if (!marked_) return;
        const Look look = currentLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 0.75 inset is half of the 1.5 pen, which keeps the whole stroke inside the 36-point
        // square.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
        painter.fillPath(path, look.color(PaletteColor::paperShade));
        QPen pen(look.color(PaletteColor::ink), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }

private:
    void updateEditor() {
        // Walks up to the nearest ShieldEditor ancestor; a chip outside any editor repaints
        // nothing.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* editor = qobject_cast<ShieldEditor*>(up)) return editor->update();
    }

    bool marked_ = false;
};

// Builds the QString from the view's explicit length, so the raw value need not be
// null-terminated.
QString rawName(std::string_view raw) { return QString::fromUtf8(raw.data(), qsizetype(raw.size())); }

}  // namespace

ShieldEditor::ShieldEditor(const RealmIdentity& draft, Change onChange, Reset onReset, std::function<void()> haptic,
                           QWidget* parent)
    : QFrame(parent), draft_(draft), onChange_(std::move(onChange)), onReset_(std::move(onReset)),
      haptic_(std::move(haptic)) {
    setObjectName(QStringLiteral("shieldEditor"));
    setAutoFillBackground(true);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(14);
    preview_ = new RealmShieldView(draft_, currentShieldColours(), this);
    preview_->setObjectName(QStringLiteral("shieldEditor.preview"));
    preview_->setFixedSize(64, 64);
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    auto* title = new WrappedLabel(
        QStringLiteral("Your realm, your colours. The Kobbin just paints what you choose."), this);
    title->setObjectName(QStringLiteral("shieldEditor.title"));
    title->setFont(TextStyle::callout());
    title_ = title;
    layout->addWidget(title);

    // Generic over each field's option type: member points to that field of RealmIdentity, and
    // allCases gives the options in the order their chips appear.
    const auto row = [this](const QString& title, const QString& field, auto allCases, auto member) {
        std::vector<Chip> chips;
        for (auto option : allCases) {
            Chip chip;
            // preview copies whatever identity it is given, so the same chip shows a different
            // shield as the other fields change.
            chip.preview = [option, member](const RealmIdentity& base) {
                RealmIdentity changed = base;
                changed.*member = option;
                return changed;
            };
            chip.selected = [option, member](const RealmIdentity& base) {
                return (base.*member).rawValue() == option.rawValue();
            };
            auto* button = new ShieldChip(this);
            button->setObjectName(QStringLiteral("shieldEditor.%1.%2").arg(field, rawName(option.rawValue())));
            button->setAccessibleName(rawName(option.rawValue()));
            chip.button = button;
            // The chip's shield, 28 points square at (4, 4), sits centred in the 36-point button
            // and lets clicks through to it.
            chip.shield = new RealmShieldView(chip.preview(draft_), currentShieldColours(), button);
            chip.shield->setGeometry(4, 4, 28, 28);
            chip.shield->setAttribute(Qt::WA_TransparentForMouseEvents);
            chips.push_back(std::move(chip));
        }
        addRow(title, field, std::move(chips));
    };
    // Rows are added in this order, which sets their order on screen and makes SHAPE the row that
    // takeKeyboard focuses.
    row(QStringLiteral("SHAPE"), QStringLiteral("shape"), RealmIdentity::FieldShape::allCases(), &RealmIdentity::shape);
    row(QStringLiteral("DIVISION"), QStringLiteral("division"), RealmIdentity::Division::allCases(),
        &RealmIdentity::division);
    row(QStringLiteral("CHARGE"), QStringLiteral("charge"), RealmIdentity::Charge::allCases(), &RealmIdentity::charge);
    row(QStringLiteral("PRIMARY"), QStringLiteral("primary"), RealmIdentity::Tincture::allCases(),
        &RealmIdentity::primary);
    row(QStringLiteral("SECONDARY"), QStringLiteral("secondary"), RealmIdentity::Tincture::allCases(),
        &RealmIdentity::secondary);
    row(QStringLiteral("SPECIES"), QStringLiteral("species"), RealmIdentity::Species::allCases(),
        &RealmIdentity::species);

    auto* reset = new KobbinButton(QStringLiteral("Back to the Kobbin's design"), KobbinButton::Kind::link, this);
    reset->setObjectName(QStringLiteral("shieldEditor.reset"));
    layout->addWidget(reset, 0, Qt::AlignLeft);
    connect(reset, &QAbstractButton::clicked, this, &ShieldEditor::reset);
    // applyLook runs last, once every heading and chip exists, so all of them get the current
    // colours.
    applyLook();
}

void ShieldEditor::applyLook() {
    const Look look = currentLook();
    QPalette palette = this->palette();
    // autoFillBackground paints this Window colour behind the editor.
    palette.setColor(QPalette::Window, look.color(PaletteColor::paper));
    setPalette(palette);
    title_->setColor(look.color(PaletteColor::ink, 0.64));
    for (QWidget* heading : headings_) {
        QPalette p = heading->palette();
        p.setColor(QPalette::WindowText, look.text(PaletteColor::ink, 0.45));
        heading->setPalette(p);
    }
    const ShieldColours colours = currentShieldColours();
    preview_->setColours(colours);
    for (Chip& chip : chips_) chip.shield->setColours(colours);
    redraw();
    update();
}

// The width is fixed at kWidth, so the height comes from the layout at that width; minimumSizeHint
// returns the same size so the editor is not squeezed.
QSize ShieldEditor::sizeHint() const { return {kWidth, heightForWidth(kWidth)}; }

void ShieldEditor::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // The focused chip's ring stands off its edge, into the room between the
    // chips: apart from the chosen chip's own outline.
    const auto focused = std::find_if(chips_.begin(), chips_.end(),
                                      [](const Chip& chip) { return FocusRing::shows(*chip.button); });
    if (focused == chips_.end()) return;
    QPainter painter(this);
    const QRectF at(focused->button->mapTo(this, QPoint(0, 0)), focused->button->size());
    // The chip's rectangle in editor coordinates is grown by the gap plus the ring's width, and
    // the corner radius grows by the same amount so the ring stays concentric with the chip's
    // radius of 9.
    const double out = kRingGap + FocusRing::kWidth;
    FocusRing::paint(painter, at.adjusted(-out, -out, out, out), 9 + out, FocusRing::color(currentLook()));
}

QSize ShieldEditor::minimumSizeHint() const { return sizeHint(); }

void ShieldEditor::addRow(const QString& title, const QString& field, std::vector<Chip> chips) {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("shieldEditor.") + field);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(6);
    auto* heading = new QLabel(title, section);
    heading->setTextFormat(Qt::PlainText);
    QFont font = TextStyle::weighted(TextStyle::caption2(), QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    headings_.push_back(heading);
    sectionLayout->addWidget(heading);
    // As many 36-point columns as the width holds, 8 apart; chips centred in them.
    const int width = kWidth - 2 * kPadding;
    // Here (260 + 8) / (36 + 8) = 268 / 44 gives 6 columns; max keeps at least one.
    const int columns = std::max(1, (width + kChipSpacing) / (kChip + kChipSpacing));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kChipSpacing);
    grid->setVerticalSpacing(kChipSpacing);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    QList<QAbstractButton*> buttons;
    const size_t first = chips_.size();
    for (size_t i = 0; i < chips.size(); ++i) {
        // Chips fill the grid row by row: with 6 columns, index 7 lands in row 1, column 1.
        grid->addWidget(chips[i].button, int(i) / columns, int(i) % columns, Qt::AlignCenter);
        // The click applies the chip's preview to draft_ as it stands at click time, so fields
        // chosen since construction are kept.
        connect(chips[i].button, &QAbstractButton::clicked, this, [this, preview = chips[i].preview] {
            if (haptic_) haptic_();
            pick(preview(draft_));
        });
        buttons.append(chips[i].button);
        // chips_ grows across all rows; first and the count recorded below locate this row's chips
        // within it.
        chips_.push_back(std::move(chips[i]));
    }
    // A row is one Tab stop, at its current option; the arrows pick within it.
    rows_.push_back({new ArrowChoice(buttons, columns, section), first, chips_.size() - first});
    sectionLayout->addLayout(grid);
    layout()->addWidget(section);
}

void ShieldEditor::pick(const RealmIdentity& changed) {
    // draft_ is set before onChange_ runs, so the callback and the redraw see the same identity.
    draft_ = changed;
    if (onChange_) onChange_(draft_);
    redraw();
}

void ShieldEditor::reset() {
    if (haptic_) haptic_();
    if (!onReset_) return;
    // The reset answers later, so the editor is watched through a QPointer and the answer is
    // dropped if the editor is gone.
    QPointer<ShieldEditor> self(this);
    onReset_([self](const RealmIdentity& identity) {
        if (!self) return;
        self->draft_ = identity;
        self->redraw();
    });
}

void ShieldEditor::takeKeyboard() {
    if (rows_.empty()) return;
    const Row& first = rows_.front();
    // A row with nothing chosen reports a negative index, which is taken here as its first chip;
    // the bound check covers an empty row.
    const int chosen = std::max(0, first.keys->chosen());
    if (size_t(chosen) < first.count) chips_[first.first + size_t(chosen)].button->setFocus(Qt::PopupFocusReason);
}

void ShieldEditor::redraw() {
    preview_->setIdentity(draft_);
    for (Chip& chip : chips_) {
        chip.shield->setIdentity(chip.preview(draft_));
        static_cast<ShieldChip*>(chip.button)->setMarked(chip.selected(draft_));
    }
    for (const Row& row : rows_) {
        int chosen = -1;
        // chosen ends as the last matching chip, or −1 when none matches.
        for (size_t i = 0; i < row.count; ++i)
            if (chips_[row.first + i].selected(draft_)) chosen = int(i);
        row.keys->setChosen(chosen);
    }
}

void openShieldEditor(const PageContext& context, QWidget* parent) {
    AppModel& model = context.scene.model;
    // With no active root the path is empty, and that empty path is what the store is asked for
    // and what gets saved under.
    const std::string path = model.activeRootURL() ? model.activeRootURL()->path() : std::string();
    // Every callback below checks this guard, so one that runs after the model is gone does
    // nothing.
    QPointer<AppModel> guard(&model);
    auto* editor = new ShieldEditor(
        model.realmIdentityStore().identity(path),
        [guard, path](const RealmIdentity& identity) {
            if (guard) guard->saveShield(identity, path);
        },
        [guard, path](std::function<void(const RealmIdentity&)> done) {
            if (!guard) return;
            // The watcher is parented to the model, not the editor, so it still finishes and
            // deletes itself after the editor has closed; done checks the editor itself.
            auto* watcher = new QFutureWatcher<void>(guard);
            QObject::connect(watcher, &QFutureWatcherBase::finished, guard, [guard, path, watcher, done] {
                watcher->deleteLater();
                // After the reset the store holds what the path gives, or what it still had.
                if (guard) done(guard->realmIdentityStore().identity(path));
            });
            watcher->setFuture(guard->resetShield(path));
        },
        [guard] {
            // Both the model and its haptics are checked before the generic haptic plays.
            if (guard && guard->platform().haptics) guard->platform().haptics->perform(Haptics::Pattern::generic);
        },
        parent);
    auto* popover = new Popover(editor, parent ? parent->window() : nullptr);
    popover->setObjectName(QStringLiteral("shieldEditor.popover"));
    // The editor is the connection's context, so the connection ends when the editor is destroyed.
    QObject::connect(&context.scene.theme, &ThemeController::changed, editor, [editor, popover] {
        editor->applyLook();
        popover->update();
    });
    // Opened by keyboard, its options show their ring from the start, as the
    // button that opened it did.
    if (parent && FocusRing::shows(*parent)) popover->setAttribute(Qt::WA_KeyboardFocusChange);
    // The popover is opened before takeKeyboard runs, so its window is already showing when focus
    // moves to the first row's chosen chip.
    if (parent)
        popover->openFor(parent);
    else
        popover->show();
    // Escape closes it, and the window gives the keyboard back to the button it kept.
    editor->takeKeyboard();
}

}  // namespace varneth
