/*
 * Builds a dialog that previews an organise plan as one row per file kind, lets the user rename a
 * kind's destination folder, and hands the plan to the model when they choose Organise. The
 * constructor makes the fixed parts: title, summary, a scrolling area for the rows, and the Not
 * now and Organise buttons. `rebuild` then remakes every row from the presenter's view of `plan_`,
 * the kind being edited and the kinds already remembered. A saved name is stored for the plan's
 * realm and may start a fresh plan; its result arrives through `refreshed_`, replaces `plan_` and
 * rebuilds again. Organise closes the sheet first and queues the model's organise after.
 */
#include "screens/organise/organise_sheet.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "scan/file_kind.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/organise/organise_sheet_presenter.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/symbol_label.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// Sets both WindowText and Text, so the colour reaches labels and line edits alike.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Plain text, so a label shows its string as given and never reads it as rich text.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// The name's field, its text off the border as in the app's other text fields.
QLineEdit* nameField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setTextMargins(3, 2, 3, 2);
    field->setMaximumWidth(200);
    field->setClearButtonEnabled(false);
    return field;
}

// A row's line as tall as the tallest of what it shows, its pencil button or
// the field that takes the button's place, so a row keeps its height while
// its folder's name is edited in it.
int rowLineHeight() {
    // A spare button and field, made without a parent only to be measured; the button dies with
    // this stack frame and the unique_ptr deletes the field on return.
    KobbinButton edit(QString(), KobbinButton::Kind::plain);
    edit.setSymbol(Symbol::pencil);
    std::unique_ptr<QLineEdit> field(nameField(nullptr));
    return std::max(edit.sizeHint().height(), field->sizeHint().height());
}

// The kind's raw value, read as UTF-8, becomes part of the rows' object names, such as
// "organise.row.<kind>".
QString kindName(tessik::FileKind kind) {
    return QString::fromUtf8(kind.rawValue().data(), qsizetype(kind.rawValue().size()));
}

// `rebuild` names each pencil button this way, and `endEditing` passes the same name on to find
// the button again, so the two must stay identical.
QString editButtonName(tessik::FileKind kind) {
    return QStringLiteral("organise.row.") + kindName(kind) + QStringLiteral(".edit");
}

}  // namespace

OrganiseSheet::OrganiseSheet(AppModel& model, tessik::OrganisePlan plan, QWidget* parent)
    : QDialog(parent),
      model_(model),
      plan_(std::move(plan)),
      refreshed_(new QFutureWatcher<std::optional<tessik::OrganisePlan>>(this)) {
    setObjectName(QStringLiteral("organise.sheet"));
    setWindowTitle(QStringLiteral("Organise"));
    // These colours come from the look at construction and are not set again; `rebuild` reads the
    // current look on each call for the rows.
    const Look look = currentLook();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look.color(PaletteColor::paper));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedWidth(540);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    // Asked with no edit and nothing remembered, only for the fixed titles and Organise's first
    // enabled state; the rows come from the `rebuild` at the end.
    const OrganiseSheetView view = OrganiseSheetPresenter::present(plan_, std::nullopt, {});
    auto* title = plainLabel(view.title, TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                             look.color(PaletteColor::ink), this);
    title->setObjectName(QStringLiteral("organise.title"));
    layout->addWidget(title);
    summary_ = plainLabel(QString(), TextStyle::body(), look.color(PaletteColor::ink, 0.64), this);
    summary_->setObjectName(QStringLiteral("organise.summary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("organise.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its content takes the focus; the area itself would be a stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Capped at 320, so a long plan scrolls inside the sheet instead of growing it.
    scroll->setMaximumHeight(320);
    rows_ = new QWidget(scroll);
    rows_->setObjectName(QStringLiteral("organise.rows"));
    rows_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 8, 0);
    rowsLayout_->setSpacing(12);
    scroll->setWidget(rows_);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* notNow = new KobbinButton(view.notNowTitle, KobbinButton::Kind::bordered, this);
    notNow->setObjectName(QStringLiteral("organise.notNow"));
    auto* go = new KobbinButton(view.organiseTitle, KobbinButton::Kind::primary, this);
    go->setObjectName(QStringLiteral("organise.organise"));
    go->setEnabled(view.organiseEnabled);
    // A pair of one height, side by side.
    notNow->setFixedHeight(go->sizeHint().height());
    buttons->addWidget(notNow);
    buttons->addWidget(go);
    layout->addLayout(buttons);

    connect(notNow, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(go, &QAbstractButton::clicked, this, &OrganiseSheet::organise);
    // A cancelled future or one without a result leaves the plan alone, and so does a result of
    // nullopt. Otherwise the new plan replaces the old, and the open edit and remembered kinds
    // carry into the rebuild.
    connect(refreshed_, &QFutureWatcherBase::finished, this, [this] {
        if (refreshed_->isCanceled() || refreshed_->future().resultCount() == 0) return;
        std::optional<tessik::OrganisePlan> plan = refreshed_->result();
        if (!plan) return;
        plan_ = std::move(*plan);
        rebuild();
    });
    rebuild();
}

void OrganiseSheet::rebuild() {
    const Look look = currentLook();
    // `remembered_` holds the kinds whose name was stored while this sheet was open.
    const OrganiseSheetView view = OrganiseSheetPresenter::present(plan_, editingKind_, remembered_);
    summary_->setText(view.summary);
    // Organise is not kept as a member, so it is found again by its object name.
    if (auto* go = findChild<QAbstractButton*>(QStringLiteral("organise.organise"))) go->setEnabled(view.organiseEnabled);

    // The rows are made again: the keyboard stays with the control it was on,
    // or goes where the end of an edit sends it, never to nothing.
    QString keyboardTo = std::exchange(keyboardTo_, QString());
    if (QWidget* focus = QApplication::focusWidget(); keyboardTo.isEmpty() && focus && rows_->isAncestorOf(focus))
        keyboardTo = focus->objectName();
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // deleteLater, not delete: the clicked button whose signal led here is one of these
        // widgets and is still running its signal.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Cleared so that it points at a field only when this rebuild makes one.
    field_ = nullptr;
    // Every row's line is held at least this tall by the strut, so swapping the pencil for the
    // field and its buttons leaves the row's height unchanged.
    const int lineHeight = rowLineHeight();
    for (const OrganiseRowView& row : view.rows) {
        const QString kind = kindName(row.kind);
        auto* entry = new QWidget(rows_);
        entry->setObjectName(QStringLiteral("organise.row.") + kind);
        auto* entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 4, 0, 4);
        entryLayout->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addStrut(lineHeight);
        auto* icon = new QLabel(entry);
        icon->setFixedSize(24, 24);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(SymbolImage::pixmap(row.symbol, QSize(18, 18), look.color(PaletteColor::fernDark), devicePixelRatioF()));
        line->addWidget(icon);
        if (row.editing) {
            field_ = nameField(entry);
            field_->setObjectName(QStringLiteral("organise.field"));
            field_->setPlaceholderText(view.fieldPlaceholder);
            // Filled from `draft_`, so a refused save keeps the text the user typed.
            field_->setText(draft_);
            auto* save = new KobbinButton(QStringLiteral("Save"), KobbinButton::Kind::primary, entry);
            save->setObjectName(QStringLiteral("organise.save"));
            auto* cancel = new KobbinButton(QStringLiteral("Cancel"), KobbinButton::Kind::bordered, entry);
            cancel->setObjectName(QStringLiteral("organise.cancel"));
            save->setSmall(true);
            cancel->setSmall(true);
            line->addWidget(field_, 1);
            line->addWidget(save);
            line->addWidget(cancel);
            line->addStretch(0);
            // textEdited fires only on typing, not on setText, so filling the field from `rebuild`
            // or `setDraft` does not feed back into `draft_`.
            connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_ = text; });
            connect(field_, &QLineEdit::returnPressed, this, [this] { saveFolderName(false); });
            connect(save, &QAbstractButton::clicked, this, [this] { saveFolderName(true); });
            connect(cancel, &QAbstractButton::clicked, this, &OrganiseSheet::cancelEditing);
        } else {
            auto* label = new ElidedLabel(row.label, entry);
            label->setObjectName(QStringLiteral("organise.row.") + kind + QStringLiteral(".label"));
            label->setFont(TextStyle::weighted(TextStyle::body(), QFont::DemiBold));
            setTextColor(label, look.color(PaletteColor::ink));
            auto* size = plainLabel(row.size, TextStyle::callout(AppFonts::Design::monospacedDigits),
                                    look.color(PaletteColor::ink, 0.64), entry);
            auto* edit = new KobbinButton(QString(), KobbinButton::Kind::plain, entry);
            edit->setObjectName(editButtonName(row.kind));
            edit->setSymbol(Symbol::pencil);
            edit->setAccessibleName(row.editAccessibleName);
            edit->setToolTip(row.editAccessibleName);
            line->addWidget(label, 1);
            line->addWidget(size);
            line->addWidget(edit);
            // Copied out, because `row` belongs to the local view and is gone before any click
            // arrives.
            const tessik::FileKind rowKind = row.kind;
            connect(edit, &QAbstractButton::clicked, this, [this, rowKind] { startEditing(rowKind); });
        }
        entryLayout->addLayout(line);
        if (row.editing && !refusal_.isEmpty()) {
            auto* refusal = new WrappedLabel(refusal_, entry);
            refusal->setObjectName(QStringLiteral("organise.refusal"));
            refusal->setFont(TextStyle::caption());
            refusal->setColor(look.text(PaletteColor::red));
            auto* indent = new QHBoxLayout;
            // 36 is the icon's 24 plus the line's spacing of 12, so the reason lines up under the
            // field.
            indent->setContentsMargins(36, 0, 0, 0);
            indent->addWidget(refusal);
            entryLayout->addLayout(indent);
        }
        if (row.remembered) {
            auto* note = plainLabel(view.rememberedText, TextStyle::caption(), look.text(PaletteColor::fernDark), entry);
            note->setObjectName(QStringLiteral("organise.row.") + kind + QStringLiteral(".remembered"));
            entryLayout->addWidget(note);
        }
        rowsLayout_->addWidget(entry);
        if (row.divider) {
            auto* divider = new QFrame(rows_);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette p = divider->palette();
            p.setColor(QPalette::Window, look.color(PaletteColor::ink, 0.12));
            divider->setPalette(p);
            rowsLayout_->addWidget(divider);
        }
    }
    // Keeps a short list at the top of the scroll area.
    rowsLayout_->addStretch(1);
    // An open field always takes the focus, ahead of any remembered control.
    if (field_) {
        field_->setFocus();
        return;
    }
    if (keyboardTo.isEmpty()) return;
    // Among the rows just made; the old ones are still there until deleted.
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        QWidget* entry = rowsLayout_->itemAt(i)->widget();
        // The trailing stretch has no widget, and a divider has no named children, so both are
        // passed over.
        if (QWidget* control = entry ? entry->findChild<QWidget*>(keyboardTo) : nullptr) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void OrganiseSheet::keyPressEvent(QKeyEvent* event) {
    // Escape while a name is edited ends the edit, not the sheet.
    if (editingKind_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancelEditing();
        return;
    }
    // Every other key goes to QDialog, including Escape with no edit open, which closes the whole
    // sheet.
    QDialog::keyPressEvent(event);
}

void OrganiseSheet::endEditing(tessik::FileKind kind) {
    // `draft_` is left as it is; `startEditing` sets it again before the next edit.
    editingKind_.reset();
    refusal_.clear();
    keyboardTo_ = editButtonName(kind);
    rebuild();
}

void OrganiseSheet::startEditing(tessik::FileKind kind) {
    // The draft starts as the plan's folder name for this kind. If no move has that kind, the
    // previous draft stays, and if several do, the last one wins.
    for (const auto& move : plan_.moves)
        if (move.kind == kind) draft_ = QString::fromStdString(move.destinationFolderName);
    editingKind_ = kind;
    refusal_.clear();
    rebuild();
}

void OrganiseSheet::setDraft(const QString& text) {
    draft_ = text;
    // setText does not emit textEdited, so `draft_` is set here directly.
    if (field_) field_->setText(text);
}

void OrganiseSheet::saveFolderName(bool withHaptic) {
    // Without an open edit there is nothing to save.
    if (!editingKind_) return;
    // The haptic plays only when the platform provides one.
    if (withHaptic && model_.platform().haptics) model_.platform().haptics->perform(Haptics::Pattern::generic);
    const tessik::FileKind kind = *editingKind_;
    const auto check = OrganiseSheetPresenter::checkFolderName(draft_);
    if (check.outcome == OrganiseSheetPresenter::FolderNameCheck::Outcome::refused) {
        // The edit stays open with the text, and the reason under it.
        refusal_ = check.message;
        rebuild();
        return;
    }
    // Any outcome other than refused or store ends the edit with nothing saved.
    if (check.outcome == OrganiseSheetPresenter::FolderNameCheck::Outcome::store) {
        model_.fileActions().saveOrganiseOverride(check.name, kind, plan_.realm);
        remembered_.insert(kind);
        // A fresh plan is asked for only when the plan's realm is the active root or the granted
        // desktop. For any other realm the name is stored and marked remembered, but the shown
        // plan keeps its old folder name.
        if (model_.activeRootURL() && *model_.activeRootURL() == plan_.realm)
            refreshed_->setFuture(model_.fileActions().activeRealmOrganisePlan());
        else if (auto desktop = model_.grantedDesktopURL(); desktop && *desktop == plan_.realm)
            refreshed_->setFuture(model_.fileActions().desktopOrganisePlan());
    }
    // This rebuild uses the old plan at once; a fresh plan, if one was asked for, rebuilds the
    // rows again when it arrives.
    endEditing(kind);
}

void OrganiseSheet::cancelEditing() {
    if (editingKind_) endEditing(*editingKind_);
}

void OrganiseSheet::organise() {
    // The plan is copied so that the queued call never reads the sheet's members. The QPointer
    // turns the call into nothing if the model is gone by the time it runs.
    const tessik::OrganisePlan plan = plan_;
    QPointer<AppModel> model(&model_);
    accept();
    // The sheet is gone before anything moves.
    QMetaObject::invokeMethod(
        &model_, [model, plan] { if (model) model->fileActions().organise(plan); }, Qt::QueuedConnection);
}

QDialog* makeOrganiseSheet(const PageContext& context, const tessik::OrganisePlan& plan, QWidget* parent) {
    // The sheet takes the scene's model and its own copy of the plan.
    return new OrganiseSheet(context.scene.model, plan, parent);
}

}  // namespace varneth
