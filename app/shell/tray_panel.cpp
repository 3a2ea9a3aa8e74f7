/*
 * Builds the tray panel and the commands behind its buttons and the tray menu. The panel stacks a
 * header (mascot, title, status) over full-width buttons, a progress line, a divider and quit.
 * refresh() applies the presenter's TrayPanelState whenever a watched model field changes, then
 * resizes the window to the new content height. popUp() refreshes, places the window with
 * trayPanelPosition and shows it. On Wayland the panel is a stay-on-top tool window that hides
 * when deactivated; elsewhere it is a Qt popup.
 */
#include "shell/tray_panel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/shell_actions.h"
#include "shell/tray_panel_presenter.h"
#include "ui/shared_geometry.h"
#include "ui/app_fonts.h"
#include "ui/art_view.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/symbol_label.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The prefix test matches "wayland" and any platform name that starts with it.
bool isWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

// Example with an available area of 0,0 1920x1040 and a 280x300 panel. An icon at (1000,0) sized
// 24x24 gives x 1000+12-140=872 and y 23+1+4=28, which fits. An icon at (1800,1016) finds no room
// below, so y=1016-4-300=712, and x=1672 is clamped to 1640.
QPoint trayPanelPosition(const QRect& anchor, const QSize& panel, const QRect& available) {
    constexpr int kGap = 4;
    int x = anchor.left() + anchor.width() / 2 - panel.width() / 2;
    // QRect's bottom() is inclusive, so +1 is the first row under the anchor.
    int y = anchor.bottom() + 1 + kGap;
    if (y + panel.height() > available.bottom() + 1) {
        const int above = anchor.top() - kGap - panel.height();
        // When the panel fits neither below nor above, it is pinned to the bottom of the area and
        // may cover the anchor.
        y = above >= available.top() ? above : available.bottom() + 1 - panel.height();
    }
    // The inner max keeps the clamp range valid for a panel wider than the area; such a panel
    // starts at the area's left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
    // This last step wins over the bottom pin, so a panel taller than the area shows its top edge.
    y = std::max(y, available.top());
    return {x, y};
}

void TrayCommands::patrolAll() {
    // The shell is told that an outcome is awaited before the model starts the patrol. patrolNow
    // and tidyDesktop call it in the same order.
    shell_.outcomeAwaited();
    model_.patrols().patrolAllRealms();
}

void TrayCommands::patrolNow() {
    shell_.outcomeAwaited();
    model_.patrols().patrolActiveRealm();
}

void TrayCommands::stopPatrol() {
    // The model's stop, as the patrol page's: it also ends a run of "Patrol
    // all realms", which a stop of the running task alone would not when it
    // lands between two realms or after a realm's walk was saved.
    model_.patrols().stopPatrol();
}

void TrayCommands::tidyDesktop() {
    if (model_.grantedDesktopURL()) {
        shell_.outcomeAwaited();
        model_.fileActions().tidyDesktop();
        return;
    }
    // Without a granted Desktop, nothing is tidied: the window comes forward and the Desktop grant
    // flow starts.
    shell_.openMainWindow();
    model_.grantFlow().grantDesktop();
}

void TrayCommands::openVarneth() { shell_.openMainWindow(); }
void TrayCommands::openSettings() { shell_.openSettings(); }
void TrayCommands::quit() { shell_.quit(); }

// The panel holds its own TrayCommands, separate from the tray icon's, over the same model and
// shell.
TrayPanel::TrayPanel(AppModel& model, ShellActions& shell, QWidget* parent)
    : QWidget(parent, isWayland() ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                  : Qt::Popup | Qt::FramelessWindowHint),
      model_(model),
      commands_(model, shell) {
    setObjectName(QStringLiteral("tray.panel"));
    setWindowTitle(QStringLiteral("Varneth"));
    // The width never changes; refresh() sets the height from the content.
    setFixedWidth(kWidth);

    layout_ = new QVBoxLayout(this);
    // The card's hard shadow lies along the right and bottom edges.
    const int shadow = int(SharedGeometry::kCardShadowOffset);
    // The right and bottom margins grow by the shadow offset, so the content stays inside the card
    // that paintEvent draws.
    layout_->setContentsMargins(14, 14, 14 + shadow, 14 + shadow);
    layout_->setSpacing(12);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* hero = new ArtView(QStringLiteral("KobbinHero"), this);
    hero->setObjectName(QStringLiteral("tray.hero"));
    hero->setFixedSize(52, 52);
    // Clicks on the mascot go to the panel beneath it.
    hero->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(hero, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    title_ = new QLabel(TrayTexts::title, this);
    title_->setObjectName(QStringLiteral("tray.title"));
    // Plain text, so an '&' or '<' in a realm's name shows as written.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(AppFonts::font(13, QFont::Black, AppFonts::Design::rounded));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("tray.status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFont(TextStyle::caption());
    // Centred beside the hero by stretches, not by an alignment: an aligned
    // item gets its size hint's height, too short for a status that wraps
    // to more lines at the panel's width than the hint guessed.
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(status_);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    layout_->addLayout(header);

    const SymbolLabel patrolAll = makeSymbolLabel(TrayTexts::patrolAll, TrayTexts::hikingSymbol);
    // Each addButton call appends to the column, so the order of these calls is the panel's
    // top-to-bottom order.
    patrolAll_ = addButton(QStringLiteral("tray.patrolAll"), patrolAll.title, patrolAll.symbol);
    patrolNow_ = addButton(QStringLiteral("tray.patrolNow"), TrayTexts::patrolNow, TrayTexts::hikingSymbol);
    progress_ = new WrappedLabel(QString(), this);
    progress_->setObjectName(QStringLiteral("tray.progress"));
    progress_->setFont(TextStyle::caption2());
    layout_->addWidget(progress_);
    stop_ = addButton(QStringLiteral("tray.stopPatrol"), TrayTexts::stopPatrol, std::nullopt);
    const SymbolLabel tidy = makeSymbolLabel(TrayTexts::tidyDesktop, TrayTexts::tidySymbol);
    tidy_ = addButton(QStringLiteral("tray.tidyDesktop"), tidy.title, tidy.symbol);
    open_ = addButton(QStringLiteral("tray.openVarneth"), TrayTexts::openVarneth, std::nullopt);
    settings_ = addButton(QStringLiteral("tray.settings"), TrayTexts::settings, std::nullopt);
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("tray.divider"));
    divider_->setFixedHeight(1);
    // With autoFillBackground, the Window colour set in applyLook is painted as the 1-pixel line.
    divider_->setAutoFillBackground(true);
    layout_->addWidget(divider_);
    quit_ = addButton(QStringLiteral("tray.quit"), TrayTexts::quit, std::nullopt);

    // Patrol, stop and tidy leave the panel open, and its refresh then shows the new state.
    connect(patrolAll_, &QAbstractButton::clicked, this, [this] { commands_.patrolAll(); });
    connect(patrolNow_, &QAbstractButton::clicked, this, [this] { commands_.patrolNow(); });
    connect(stop_, &QAbstractButton::clicked, this, [this] { commands_.stopPatrol(); });
    connect(tidy_, &QAbstractButton::clicked, this, [this] { commands_.tidyDesktop(); });
    // Commands that bring a window forward close the panel first.
    connect(open_, &QAbstractButton::clicked, this, [this] {
        hide();
        commands_.openVarneth();
    });
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        hide();
        commands_.openSettings();
    });
    connect(quit_, &QAbstractButton::clicked, this, [this] {
        hide();
        commands_.quit();
    });

    // These are the fields the panel's state is drawn from; other fields change nothing, so they
    // cause no relayout.
    connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        switch (field) {
            case AppModel::Field::grants:
            case AppModel::Field::activeRootURL:
            case AppModel::Field::isPatrolling:
            case AppModel::Field::patrollingRootURL:
            case AppModel::Field::patrolProgress:
            case AppModel::Field::patrolTask:
            case AppModel::Field::latestSnapshot:
            case AppModel::Field::previousSnapshot:
            case AppModel::Field::deltas: refresh(); break;
            default: break;
        }
    });
    // The look is applied before the first refresh, so the labels are already coloured when the
    // panel is first sized.
    applyLook();
    refresh();
}

KobbinButton* TrayPanel::addButton(const QString& objectName, const QString& title,
                                   std::optional<Symbol> symbol) {
    auto* button = new KobbinButton(title, KobbinButton::Kind::bordered, this);
    button->setObjectName(objectName);
    button->setSymbol(symbol);
    // Rows of one width, their titles at the leading edge, as in a menu.
    button->setLeadingAligned(true);
    // Expanding horizontally, so every row takes the panel's full inner width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->addWidget(button);
    return button;
}

void TrayPanel::refresh() {
    const TrayPanelState state = TrayPanelPresenter::present(model_);
    status_->setText(state.statusLine);
    patrolAll_->setVisible(state.showsPatrolAll);
    patrolAll_->setEnabled(state.patrolAllEnabled);
    patrolNow_->setVisible(state.showsPatrolGroup);
    patrolNow_->setText(state.patrolButtonTitle);
    // setText can take a mnemonic shortcut from an '&' in the title; clearing it keeps a key press
    // from triggering the button.
    patrolNow_->setShortcut(QKeySequence());
    patrolNow_->setEnabled(state.patrolButtonEnabled);
    // The title switches between patrol texts of different lengths, so the layout must ask for the
    // button's size again.
    patrolNow_->updateGeometry();
    progress_->setVisible(state.progressText.has_value());
    progress_->setText(state.progressText.value_or(QString()));
    stop_->setVisible(state.showsStop);
    // Activated now, so the height below counts the items just shown or hidden, not the previous
    // set.
    layout_->activate();
    // Height for width counts the extra lines of wrapped status and progress text; the size hint
    // is the fallback when the layout offers no height for width.
    resize(kWidth, layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(kWidth) : sizeHint().height());
}

void TrayPanel::applyLook() {
    const Look look = currentLook();
    // A copy of the panel's palette: the title gets full ink, and the status and progress get ink
    // at 0.64.
    QPalette labels = palette();
    labels.setColor(QPalette::WindowText, look.color(PaletteColor::ink));
    title_->setPalette(labels);
    labels.setColor(QPalette::WindowText, look.color(PaletteColor::ink, 0.64));
    status_->setPalette(labels);
    progress_->setColor(look.color(PaletteColor::ink, 0.64));
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, look.color(PaletteColor::ink, 0.16));
    divider_->setPalette(line);
    // Every child is repainted, so none keeps the previous look's colours until its next update.
    for (QWidget* child : findChildren<QWidget*>()) child->update();
    update();
}

void TrayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look look = currentLook();
    // A card over whatever window lies below: a frame in ink and a hard
    // shadow, so its edge shows over light and dark windows alike. Square
    // corners: a window without a compositor cannot be see-through there.
    const QRectF whole = rect();
    const double shadow = SharedGeometry::kCardShadowOffset;
    // The card is the rect shrunk by the shadow offset on the right and bottom. The shadow is the
    // same rect moved by that offset. The card is painted in paper before its translucent surface,
    // so the shadow does not show through it.
    painter.fillRect(whole, look.color(PaletteColor::paper));
    const QRectF card = whole.adjusted(0, 0, -shadow, -shadow);
    painter.fillRect(card.translated(shadow, shadow), look.color(PaletteColor::ink, kShadowOpacity));
    painter.fillRect(card, look.color(PaletteColor::paper));
    painter.fillRect(card, look.color(PaletteColor::cardSurface, SharedGeometry::kCardSurfaceOpacity));
    // Inset by half the stroke, so the whole frame lies inside the card.
    const double half = SharedGeometry::kCardStrokeWidth / 2;
    QPen pen(look.color(PaletteColor::ink, kFrameOpacity), SharedGeometry::kCardStrokeWidth, Qt::SolidLine,
             Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(card.adjusted(half, half, -half, -half));
}

bool TrayPanel::event(QEvent* event) {
    // As a tool window (no popups on Wayland without a parent) it closes
    // itself when it loses focus, as a popup would.
    if (event->type() == QEvent::WindowDeactivate && !(windowFlags() & Qt::Popup)) hide();
    return QWidget::event(event);
}

void TrayPanel::popUp(const QRect& anchor) {
    // Refreshed first, so size() is the new content's size when the position is worked out.
    refresh();
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // A fixed 1920x1080 area is used only when the application reports no screen at all.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    move(trayPanelPosition(anchor, size(), available));
    show();
    raise();
    // Activation gives the tool window focus, so a later WindowDeactivate can hide it.
    activateWindow();
}

}  // namespace varneth
