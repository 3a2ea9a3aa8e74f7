/*
 * Builds the settings window's content, two tabs named General and Automations, and keeps it in
 * step with the stored settings. Its controls write straight to the preferences store, the
 * automation and the file actions. build makes every widget anew in the current look and tags each
 * control with an objectName. refresh later finds controls by those names and sets them from
 * SettingsPresenter::present, so the names used in the add methods and in refresh must agree. The
 * constructor rebuilds on each theme change, keeping the tab and the focused control, and
 * refreshes when launch at login, Review Only or either theme preference changes. SwatchButton
 * paints one colour theme as a rounded square over its name.
 */
#include "screens/settings/settings_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "model/shell_actions.h"
#include "model/platform.h"
#include "model/preferences_store.h"
#include "screens/common/trash_confirmations.h"
#include "screens/common/walkthrough_setting.h"
#include "screens/settings/settings_presenter.h"
#include "ui/app_fonts.h"
#include "ui/arrow_choice.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/page_picker.h"
#include "ui/shared_geometry.h"
#include "ui/symbol_label.h"
#include "ui/tactile_press.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

// Haptics is optional on the platform. When there is none, the pattern is simply skipped.
void perform(AppModel& model, Haptics::Pattern pattern) {
    if (const auto& haptics = model.platform().haptics) haptics->perform(pattern);
}

// The text format is forced to plain, so the text is never read as rich text. The colour is set
// through the palette's WindowText.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

WrappedLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setFont(font);
    label->setColor(colour);
    return label;
}

// The status of Review Only: its symbol and text in one colour.
class StatusLabel : public QWidget {
public:
    // The status text gets an object name, so it can be found on its own inside the settings
    // content.
    explicit StatusLabel(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        icon_ = new QLabel(this);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("settings.reviewOnly.statusText"));
        text_->setTextFormat(Qt::PlainText);
        text_->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
        row->addWidget(icon_);
        row->addWidget(text_);
    }
    // The icon and the text share one colour. The pixmap is made at the widget's device pixel
    // ratio, so the 14×14 symbol stays sharp on high-density screens.
    void set(const QString& text, Symbol symbol, const QColor& colour) {
        text_->setText(text);
        QPalette palette = text_->palette();
        palette.setColor(QPalette::WindowText, colour);
        text_->setPalette(palette);
        icon_->setPixmap(SymbolImage::pixmap(symbol, QSize(14, 14), colour, devicePixelRatioF()));
    }
    QString text() const { return text_->text(); }

private:
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace

// setText turns an '&' in the name into a mnemonic shortcut. Clearing the shortcut right after
// means a theme name never becomes a key binding. The button starts ringed as given; refresh sets
// the real state later.
SwatchButton::SwatchButton(AppPaletteTheme theme, const QString& name, bool ringed, QWidget* parent)
    : QAbstractButton(parent), theme_(theme), ringed_(ringed), press_(new PressAnimator(this)) {
    setText(name);
    setShortcut(QKeySequence());
    setFont(TextStyle::caption2());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
    // Press and release drive the animator, and each change in its progress repaints, so the press
    // shows in paintEvent.
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    connect(press_, &PressAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

// Only the ring is repainted; the button's checked state is left alone.
void SwatchButton::setRinged(bool ringed) {
    ringed_ = ringed;
    update();
}

namespace {

// The focus ring goes round the square and its name, clear of both, so it
// never reads as the chosen swatch's ring around the square alone.
constexpr int kSwatch = 32;
constexpr int kRingRoom = 6;
constexpr int kNameGap = 6;
constexpr int kNameSide = 8;

}  // namespace

// The width is the wider of the square and the name, plus kNameSide on each side. The height
// stacks the ring room, the square, the gap, one text line and the ring room again. Example: a
// name 50 px wide with a 15 px font height gives 50+16 = 66 wide and 6+32+6+15+6 = 65 tall.
QSize SwatchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {std::max(kSwatch, metrics.horizontalAdvance(text())) + 2 * kNameSide,
            kRingRoom + kSwatch + kNameGap + metrics.height() + kRingRoom};
}

void SwatchButton::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // While the button is pressed, the whole painting is transformed and faded using the shared
    // press geometry. At progress 0 nothing is changed.
    if (const double progress = press_->progress(); progress > 0) {
        painter.setTransform(SharedGeometry::pressTransform(QRectF(rect()), progress));
        painter.setOpacity(SharedGeometry::pressLook(progress).opacity);
    }
    // The square is centred across the width and placed kRingRoom from the top. This leaves room
    // above it for the ink ring, half of whose 2 px stroke falls outside the square.
    const QRectF square((width() - kSwatch) / 2.0, kRingRoom, kSwatch, kSwatch);
    QPainterPath shape;
    shape.addRoundedRect(square, 9, 9);
    // The swatch colour is resolved for the current appearance, so the same theme can paint
    // differently in light and dark.
    painter.fillPath(shape, theme_.swatch().resolve(look.appearance));
    if (ringed_) {
        // The ring is stroked on the square's own rounded path, so it follows the corners.
        QPen ring(look.color(PaletteColor::ink), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        ring.setMiterLimit(10);
        painter.strokePath(shape, ring);
    }
    // The focus ring goes round the whole button rectangle with radius 10, separate from the ink
    // ring.
    if (FocusRing::shows(*this)) FocusRing::paint(painter, QRectF(rect()), 10, FocusRing::color(look));
    painter.setFont(font());
    painter.setPen(look.color(PaletteColor::ink, 0.64));
    // The name starts kNameGap below the square and is drawn on one centred line. sizeHint makes
    // the button wide enough to hold it.
    const double nameTop = square.bottom() + kNameGap;
    painter.drawText(QRectF(0, nameTop, width(), height() - nameTop),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
}

SettingsView::SettingsView(const SceneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("settings.view"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    // The identity follows the colour theme: a new look builds everything again.
    connect(&context_.theme, &ThemeController::changed, this, [this] {
        // The tab index is saved before build, because build replaces tabs_ and then selects
        // tabIndex_.
        tabIndex_ = tabs_ ? tabs_->currentIndex() : 0;
        // The control that made the change keeps the keyboard in the new build.
        QWidget* focus = QApplication::focusWidget();
        // Focus is carried over only from inside the old content, and only by objectName. A
        // focused control with no name loses focus. findChild takes the first widget it finds with
        // that name.
        const QString focused = focus && content_ && content_->isAncestorOf(focus) ? focus->objectName() : QString();
        build();
        if (!focused.isEmpty())
            if (auto* again = content_->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
    });
    // All other model fields are ignored here.
    connect(&context_.model, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::launchAtLogin || field == AppModel::Field::reviewOnlyMode) refresh();
    });
    // When there is no preferences store, theme changes made elsewhere are not followed.
    if (const auto& preferences = context_.model.preferences())
        connect(preferences.get(), &PreferencesStore::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String(kAppThemeKey) || key == QLatin1String(kPaletteThemeKey)) refresh();
        });
}

void SettingsView::build() {
    // The old content is hidden and removed from the layout at once, so it neither shows nor takes
    // up space. Its destruction waits for the event loop, so its widgets stay valid if the rebuild
    // started from a call that passes through one of them.
    if (content_) {
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    const Look look = currentLook();
    const QColor ink = look.color(PaletteColor::ink);

    // refresh searches only content_. The old content, still alive until deleteLater runs, can
    // therefore never be matched by name.
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("settings.content"));
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(12, 12, 12, 12);
    tabs_ = new QTabWidget(content_);
    tabs_->setObjectName(QStringLiteral("settings.tabs"));
    tabs_->setDocumentMode(true);
    outer->addWidget(tabs_);

    QWidget* general = buildGeneralTab(look);
    tabs_->addTab(general, SymbolImage::icon(SettingsPresenter::generalSymbol(), ink), SettingsPresenter::generalTab());
    QWidget* automations = buildAutomationsTab(look);
    tabs_->addTab(automations, SymbolImage::icon(SettingsPresenter::automationsSymbol(), ink),
                  SettingsPresenter::automationsTab());

    // This restores the tab from before the rebuild. The first build opens on tab 0.
    tabs_->setCurrentIndex(tabIndex_);
    layout()->addWidget(content_);
    // Without this refresh, the new controls would show their defaults instead of the stored
    // settings.
    refresh();
}

QWidget* SettingsView::buildGeneralTab(const Look& look) {
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("settings.general"));
    general->setAttribute(Qt::WA_TranslucentBackground);
    auto* form = new QVBoxLayout(general);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(18);
    addAppearanceRow(form, general, look);
    addColours(form, general, look);
    addLaunchRow(form, general, look);
    addWalkthroughButton(form, general);
    addReviewOnlyRow(form, general);
    form->addStretch(1);
    return general;
}

void SettingsView::addAppearanceRow(QVBoxLayout* form, QWidget* general, const Look& look) {
    const QColor ink = look.color(PaletteColor::ink);
    auto* appearanceRow = new QHBoxLayout;
    appearanceRow->addWidget(plainLabel(SettingsPresenter::appearanceTitle(), TextStyle::body(), ink, general));
    appearanceRow->addStretch(1);
    auto* appearance = new PagePicker(general);
    appearance->setObjectName(QStringLiteral("settings.appearance"));
    appearance->setAccessibleName(SettingsPresenter::appearanceTitle());
    // present is called with empty values only to get the three labels. The chosen segment is set
    // later by refresh.
    appearance->setSegments(SettingsPresenter::present({}, {}, false, true).appearanceLabels);
    appearance->setFixedWidth(240);
    // Each segment is named after its stored value, for example "settings.appearance.dark".
    for (int i = 0; i < appearance->count(); ++i)
        appearance->segment(i)->setObjectName(QStringLiteral("settings.appearance.") +
                                              SettingsPresenter::appearanceValue(i));
    appearanceRow->addWidget(appearance);
    form->addLayout(appearanceRow);
    // The choice is only written to the preferences. The picker's shown state follows when the
    // store reports valueChanged. With no store, nothing is saved.
    connect(appearance, &PagePicker::activated, this, [this](int index) {
        if (const auto& preferences = context_.model.preferences())
            preferences->setString(QString::fromLatin1(kAppThemeKey), SettingsPresenter::appearanceValue(index));
    });
}

void SettingsView::addColours(QVBoxLayout* form, QWidget* general, const Look& look) {
    const QColor ink = look.color(PaletteColor::ink);
    const QColor secondary = look.color(PaletteColor::ink, 0.64);
    auto* colours = new QVBoxLayout;
    colours->setSpacing(10);
    colours->addWidget(plainLabel(SettingsPresenter::coloursTitle(), TextStyle::body(), ink, general));
    colours->addWidget(wrapped(SettingsPresenter::coloursCaption(), TextStyle::caption(), secondary, general));
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(14);
    QList<QAbstractButton*> swatches;
    // The swatches come from a default present call and all start unringed. refresh rings the
    // stored theme's swatch by the object name set here.
    for (const SettingsState::Swatch& swatch : SettingsPresenter::present({}, {}, false, true).swatches) {
        auto* button = new SwatchButton(swatch.theme, swatch.name, false, general);
        button->setObjectName(QStringLiteral("settings.swatch.") + swatch.rawValue);
        swatchRow->addWidget(button);
        swatches.append(button);
        // The raw value is captured by copy, so each click writes its own theme's value.
        connect(button, &QAbstractButton::clicked, this, [this, raw = swatch.rawValue] {
            perform(context_.model, Haptics::Pattern::generic);
            if (const auto& preferences = context_.model.preferences())
                preferences->setString(QString::fromLatin1(kPaletteThemeKey), raw);
        });
    }
    // The key handling starts at swatch 0; refresh moves it to the ringed swatch, or to -1 when no
    // swatch is ringed.
    swatchKeys_ = new ArrowChoice(swatches, 0, general);
    swatchRow->addStretch(1);
    colours->addLayout(swatchRow);
    form->addLayout(colours);
}

void SettingsView::addLaunchRow(QVBoxLayout* form, QWidget* general, const Look& look) {
    const QColor ink = look.color(PaletteColor::ink);
    const QColor secondary = look.color(PaletteColor::ink, 0.64);
    auto* launchRow = new QHBoxLayout;
    auto* launchText = new QVBoxLayout;
    launchText->setSpacing(3);
    launchText->addWidget(plainLabel(SettingsPresenter::launchTitle(), TextStyle::body(), ink, general));
    QLabel* launchCaption =
        plainLabel(SettingsPresenter::launchCaption(context_.shell.hasTray()), TextStyle::caption(), secondary, general);
    launchCaption->setObjectName(QStringLiteral("settings.launchCaption"));
    launchCaption->setWordWrap(true);
    launchText->addWidget(launchCaption);
    launchRow->addLayout(launchText, 1);
    auto* launch = new QCheckBox(general);
    launch->setObjectName(QStringLiteral("settings.launchAtLogin"));
    launch->setAccessibleName(SettingsPresenter::launchTitle());
    launchRow->addWidget(launch, 0, Qt::AlignVCenter);
    form->addLayout(launchRow);
    // clicked delivers the box's state after the click. The refresh that follows resets the box
    // from the model, whatever the automation accepted.
    connect(launch, &QAbstractButton::clicked, this, [this](bool on) {
        perform(context_.model, Haptics::Pattern::generic);
        context_.model.automation().setLaunchAtLogin(on);
        // A refused change leaves the model's value, and so the box, as it was.
        refresh();
    });
}

void SettingsView::addWalkthroughButton(QVBoxLayout* form, QWidget* general) {
    auto* walkthrough = new KobbinButton(SettingsPresenter::walkthroughTitle(), KobbinButton::Kind::link, general);
    walkthrough->setObjectName(QStringLiteral("settings.showWalkthrough"));
    form->addWidget(walkthrough, 0, Qt::AlignLeft);
    connect(walkthrough, &QAbstractButton::clicked, this, [this] {
        perform(context_.model, Haptics::Pattern::generic);
        // This only clears the seen flag; the walkthrough is not opened from here.
        if (const auto& preferences = context_.model.preferences())
            preferences->setBool(QString::fromLatin1(kHasSeenWalkthroughKey), false);
    });
}

void SettingsView::addReviewOnlyRow(QVBoxLayout* form, QWidget* general) {
    auto* reviewRow = new QHBoxLayout;
    reviewRow->setSpacing(10);
    auto* status = new StatusLabel(general);
    status->setObjectName(QStringLiteral("settings.reviewOnly.status"));
    reviewRow->addWidget(status);
    reviewRow->addStretch(1);
    auto* reviewSwitch = new KobbinButton(QString(), KobbinButton::Kind::bordered, general);
    reviewSwitch->setObjectName(QStringLiteral("settings.reviewOnly.switch"));
    reviewRow->addWidget(reviewSwitch);
    form->addLayout(reviewRow);
    // The mode is read from the model at the moment of the click, not from the button's label.
    // Leaving Review Only goes through confirmEnableTrashActions, which makes the change in its
    // callback. Returning to Review Only happens at once. In both cases the row is updated through
    // fieldChanged and refresh.
    connect(reviewSwitch, &QAbstractButton::clicked, this, [this] {
        AppModel& model = context_.model;
        if (model.reviewOnlyMode()) {
            confirmEnableTrashActions(context_, window(), [&model] {
                perform(model, Haptics::Pattern::levelChange);
                model.fileActions().setReviewOnlyMode(false);
            });
        } else {
            perform(model, Haptics::Pattern::levelChange);
            model.fileActions().setReviewOnlyMode(true);
        }
    });
}

// Three wrapped texts. The stretch pushes the fainter note to the bottom of the tab.
QWidget* SettingsView::buildAutomationsTab(const Look& look) {
    const QColor secondary = look.color(PaletteColor::ink, 0.64);
    auto* automations = new QWidget;
    automations->setObjectName(QStringLiteral("settings.automations"));
    automations->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(automations);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->addWidget(wrapped(SettingsPresenter::automationsIntro(), TextStyle::callout(), secondary, automations));
    stack->addWidget(wrapped(SettingsPresenter::automationsWhere(), TextStyle::body(), secondary, automations));
    stack->addStretch(1);
    stack->addWidget(wrapped(SettingsPresenter::automationsNote(), TextStyle::caption(),
                             look.text(PaletteColor::ink, 0.45), automations));
    return automations;
}

// Each call reads everything afresh. Missing preferences become nullopt, which present treats as
// "system" and "woodland".
void SettingsView::refresh() {
    const auto& preferences = context_.model.preferences();
    const SettingsState state = SettingsPresenter::present(
        preferences ? preferences->stringValue(QString::fromLatin1(kAppThemeKey)) : std::nullopt,
        preferences ? preferences->stringValue(QString::fromLatin1(kPaletteThemeKey)) : std::nullopt,
        context_.model.launchAtLogin(), context_.model.reviewOnlyMode());
    const Look look = currentLook();

    auto* appearance = content_->findChild<PagePicker*>(QStringLiteral("settings.appearance"));
    // When the stored appearance is none of the three, every segment is unchecked. An exclusive
    // button group will not uncheck its checked button, so exclusivity is turned off around the
    // loop. This assumes all segments share segment 0's group.
    if (state.appearanceIndex >= 0) {
        appearance->setCurrentIndex(state.appearanceIndex);
    } else if (appearance->count() > 0) {
        QButtonGroup* group = appearance->segment(0)->group();
        group->setExclusive(false);
        for (int i = 0; i < appearance->count(); ++i) appearance->segment(i)->setChecked(false);
        group->setExclusive(true);
    }
    // ringed stays -1 when no swatch matches the stored theme.
    int ringed = -1;
    for (size_t i = 0; i < state.swatches.size(); ++i) {
        const SettingsState::Swatch& swatch = state.swatches[i];
        // Swatch buttons are found by the object names set in addColours. A name with no button is
        // skipped.
        if (auto* button = content_->findChild<SwatchButton*>(QStringLiteral("settings.swatch.") + swatch.rawValue))
            button->setRinged(swatch.ringed);
        if (swatch.ringed) ringed = int(i);
    }
    swatchKeys_->setChosen(ringed);
    // These lookups rely on build having created controls under exactly these names.
    content_->findChild<QCheckBox*>(QStringLiteral("settings.launchAtLogin"))->setChecked(state.launchAtLogin);
    content_->findChild<QLabel*>(QStringLiteral("settings.launchCaption"))
        ->setText(SettingsPresenter::launchCaption(context_.shell.hasTray()));

    const auto& row = state.reviewOnly;
    // StatusLabel declares no Q_OBJECT, so findChild cannot tell it apart by type. It is looked up
    // as a QWidget by name and cast.
    static_cast<StatusLabel*>(content_->findChild<QWidget*>(QStringLiteral("settings.reviewOnly.status")))
        ->set(row.statusText, row.statusSymbol, look.text(row.statusColour));
    auto* reviewSwitch = content_->findChild<KobbinButton*>(QStringLiteral("settings.reviewOnly.switch"));
    reviewSwitch->setText(mnemonicSafe(row.switchTitle));
    // A prominent switch gets the primary kind; otherwise it is set back to bordered, so the kind
    // flips both ways as the mode changes.
    reviewSwitch->setKind(row.switchProminent ? KobbinButton::Kind::primary : KobbinButton::Kind::bordered);
}

}  // namespace varneth
