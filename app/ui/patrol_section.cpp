#include "ui/patrol_section.h"

#include "ui/shared_geometry.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/frame_steps.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/shield_drawing.h"
#include "ui/symbol_label.h"

namespace varneth {

void refreshOnFields(AppModel& model, QObject* owner, std::initializer_list<AppModel::Field> fields,
                     std::function<void()> refresh) {
    auto pending = std::make_shared<bool>(false);
    QVector<AppModel::Field> watched(fields.begin(), fields.end());
    QObject::connect(&model, &AppModel::fieldChanged, owner,
                     [owner, pending, watched, refresh = std::move(refresh)](AppModel::Field field) {
                         if (*pending || !watched.contains(field)) return;
                         *pending = true;
                         QMetaObject::invokeMethod(
                             owner,
                             [pending, refresh] {
                                 *pending = false;
                                 refresh();
                             },
                             Qt::QueuedConnection);
                     });
}

ShownRefresh::ShownRefresh(QWidget* section, std::function<void()> refresh, WhileHidden whileHidden)
    : QObject(section), section_(section), refresh_(std::move(refresh)), whileHidden_(whileHidden) {
    section->installEventFilter(this);
}

void ShownRefresh::request() {
    stale_ = true;
    if (section_->isVisible()) {
        run();
        return;
    }
    if (whileHidden_ != WhileHidden::catchesUp || catchUpPosted_) return;
    catchUpPosted_ = true;
    FrameSteps::post(this, [this] {
        catchUpPosted_ = false;
        // Shown meanwhile, the show has refreshed it.
        if (stale_) run();
    });
}

void ShownRefresh::run() {
    stale_ = false;
    refresh_();
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event) {
    // Before the section's own show handling, as a refresh in its showEvent would be.
    if (watched == section_ && event->type() == QEvent::Show && stale_) run();
    return false;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QWidget* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    // Inside a button a label takes the button's foreground role.
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
}

QLabel* symbolIcon(std::optional<Symbol> symbol, int size, const QColor& tint, int frame, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedSize(frame, frame);
    icon->setAlignment(Qt::AlignCenter);
    setSymbol(icon, symbol, size, tint);
    return icon;
}

void setSymbol(QLabel* icon, std::optional<Symbol> symbol, int size, const QColor& tint) {
    icon->setPixmap(symbol ? SymbolImage::pixmap(*symbol, QSize(size, size), tint, icon->devicePixelRatioF()) : QPixmap());
}

QLabel* plainLabel(const QString& text, const QFont& font, LookColour color, QWidget* parent) {
    auto* label = plainLabel(text, font, color.in(currentLook()), parent);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QWidget* label, LookColour color) {
    followLook(label, [label, color](const Look& look) { setLabelColor(label, look.text(color.in(look))); });
}

namespace {

// The child of a symbol icon that holds its follower of the look.
const char* const kSymbolFollower = "varneth.symbolFollower";

}  // namespace

QLabel* symbolIcon(std::optional<Symbol> symbol, int size, LookColour tint, int frame, QWidget* parent) {
    auto* icon = symbolIcon(std::nullopt, size, QColor(), frame, parent);
    setSymbol(icon, symbol, size, tint);
    return icon;
}

void setSymbol(QLabel* icon, std::optional<Symbol> symbol, int size, LookColour tint) {
    // The last symbol set is the one drawn again: its follower replaces the one before.
    delete icon->findChild<QObject*>(QString::fromLatin1(kSymbolFollower), Qt::FindDirectChildrenOnly);
    auto* follower = new QObject(icon);
    follower->setObjectName(QString::fromLatin1(kSymbolFollower));
    followLook(follower, [icon, symbol, size, tint](const Look& look) { setSymbol(icon, symbol, size, tint.in(look)); });
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (Animations::enabled()) timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = currentLook();
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(look.color(PaletteColor::ink, 0.15), 2));
    painter.drawEllipse(box);
    QPen arc(look.color(PaletteColor::ink, 0.64), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt arcs run counter-clockwise from 3 o'clock, in sixteenths of a degree.
    painter.drawArc(box, -angle_ * 16, 110 * 16);
}

namespace {

// A banner tells a screen reader its message as it comes into view. Qt 6.4
// has no announcement event, and its AT-SPI bridge passes neither
// QAccessible::Alert on nor a name change of anything but the focused
// control; what Orca speaks unasked is a notification being shown. So a
// banner is a Notification named by its message, and a changed message is a
// new banner shown (StatusBanners keeps those that stay as they were).
QAccessibleInterface* bannerAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(StatusBannerView::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

}  // namespace

StatusBannerView::StatusBannerView(const QString& message, PaletteColor color, Symbol symbol,
                                   QWidget* parent)
    : QWidget(parent), color_(color) {
    static const bool accessible = (QAccessible::installFactory(&bannerAccessible), true);
    Q_UNUSED(accessible);
    setAccessibleName(message);
    setAttribute(Qt::WA_TranslucentBackground);
    const QFont font = TextStyle::weighted(TextStyle::callout(), QFont::Medium);
    auto* row = new QHBoxLayout(this);
    // Lined up with the cards, whose shadow's room lies right and below.
    const int shadow = int(SharedGeometry::kCardShadowOffset);
    row->setContentsMargins(12, 12, 12 + shadow, 12 + shadow);
    row->setSpacing(10);
    // The icon and the text keep the ink; only the strip carries the colour.
    row->addWidget(symbolIcon(symbol, 14, LookColour{PaletteColor::ink}, 16, this), 0, Qt::AlignVCenter);
    text_ = plainLabel(message, font, LookColour{PaletteColor::ink}, this);
    text_->setWordWrap(true);
    text_->setObjectName(QStringLiteral("banner.message"));
    // Wrapped text sets its height for the width it gets; a policy set anew must keep that.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text_->setSizePolicy(policy);
    row->addWidget(text_, 1);
    button_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, this);
    button_->setObjectName(QStringLiteral("banner.action"));
    button_->setFont(font);
    button_->hide();
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void StatusBannerView::setAction(const QString& label, std::function<void()> action) {
    action_ = std::move(action);
    button_->setText(label);
    button_->setVisible(bool(action_));
}

void StatusBannerView::setActionHelp(const QString& help) { button_->setToolTip(help); }

bool StatusBannerView::pressAction() {
    if (!action_ || button_->isHidden() || !button_->isEnabled()) return false;
    button_->click();
    return true;
}

QString StatusBannerView::message() const { return text_->text(); }

QRectF StatusBannerView::faceRect() const {
    const double half = SharedGeometry::kCardStrokeWidth / 2;
    const double shadow = SharedGeometry::kCardShadowOffset;
    return QRectF(half, half, width() - shadow - 2 * half, height() - shadow - 2 * half);
}

void StatusBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ShieldDrawing::continuousRoundedRect(faceRect(), 12);
    QColor fill = color();
    fill.setAlphaF(0.14);
    painter.fillPath(shape, fill);
    QColor border = color();
    border.setAlphaF(0.35);
    painter.strokePath(shape, QPen(border, 1));
}

}  // namespace varneth
