/*
 * Builds and draws the browse page's one-line breadcrumb trail. BreadcrumbBar::refresh asks
 * BrowsePresenter::breadcrumbs for the trail from the active root to the session's current folder.
 * It builds a new row holding a RealmMarker, one CrumbButton per crumb and chevron labels, then
 * swaps that row into the scroll area and disposes of the old one. CrumbButton paints its own
 * hover fill, focus ring and the press scale and fade from its PressAnimator, and a click opens
 * the crumb's folder in the session. The realm colour comes from the shield colours for the
 * model's active realm tincture and is applied again to the crumbs and marker whenever the look
 * changes.
 */
#include "screens/browse/breadcrumb_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/haptics.h"
#include "model/platform.h"
#include "scan/scan_session.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/shared_geometry.h"
#include "ui/shield_colours.h"
#include "ui/symbol_label.h"
#include "ui/tactile_press.h"

namespace varneth {

namespace {

// The realm's colour mark before the trail: a capsule 3 wide and 16 high.
class RealmMarker : public QWidget {
public:
    RealmMarker(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        setObjectName(QStringLiteral("browse.crumbs.marker"));
        setFixedSize(3, 16);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A radius of 1.5 is half the 3-pixel width, so the short ends become full round caps and
        // the mark reads as a capsule.
        capsule.addRoundedRect(QRectF(rect()), 1.5, 1.5);
        painter.fillPath(capsule, colour_);
    }

private:
    QColor colour_;
};

}  // namespace

CrumbButton::CrumbButton(const CrumbItem& item, const QColor& realmColour, QWidget* parent)
    : QAbstractButton(parent), item_(item), realmColour_(realmColour), press_(new PressAnimator(this)) {
    setText(item.title);
    // QAbstractButton::setText makes a mnemonic shortcut from any ampersand, so clearing it stops
    // a folder name containing "&" from gaining an Alt key.
    setShortcut(QKeySequence());
    setEnabled(item.enabled);
    setFont(item.semibold ? TextStyle::weighted(TextStyle::body(), QFont::DemiBold) : TextStyle::body());
    setCursor(item.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab focus only: a mouse press does not move the keyboard focus onto the trail.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    // Each animation step repaints, so the press transform in paintEvent follows the progress
    // smoothly.
    connect(press_, &PressAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

void CrumbButton::setRealmColour(const QColor& colour) {
    realmColour_ = colour;
    update();
}

// The text's advance plus 6 pixels on each side, one line high: a name 60 pixels wide gives 72 by
// 22.
QSize CrumbButton::sizeHint() const { return {QFontMetrics(font()).horizontalAdvance(text()) + 12, 22}; }

void CrumbButton::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = rect();
    // The transform and opacity set here apply to everything painted after it, so the hover fill,
    // focus ring and text all shrink and fade together while the button is pressed.
    if (const double progress = press_->progress(); progress > 0) {
        painter.setTransform(SharedGeometry::pressTransform(body, progress));
        painter.setOpacity(SharedGeometry::pressLook(progress).opacity);
    }
    // Disabled crumbs, such as the shown folder's, get no hover fill.
    if (isEnabled() && underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(hover, look.color(PaletteColor::ink, 0.07));
    }
    if (FocusRing::shows(*this)) FocusRing::paint(painter, body, 5, FocusRing::color(look));
    painter.setFont(font());
    // The realm's colour as text: a shade of it that reads on the page's band.
    const QColor band = look.onPaper(look.color(PaletteColor::cardSurface, 0.72));
    painter.setPen(item_.realmColoured ? look.readable(realmColour_, band) : look.color(PaletteColor::ink));
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// refresh() runs here, so the bar shows a trail or the placeholder from the start.
BreadcrumbBar::BreadcrumbBar(AppModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("browse.crumbs"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);  // the crumbs take the focus
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    refresh();
}

// The 22-pixel crumb height plus the row's top and bottom margins of 6 gives 34.
QSize BreadcrumbBar::sizeHint() const { return {400, 22 + 12}; }

// One line high: a scroll area's own minimum makes room for scroll bars it never shows.
QSize BreadcrumbBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void BreadcrumbBar::refresh() {
    // Without a session, the current folder is nullopt and the presenter may return only the
    // placeholder.
    const BreadcrumbState state = BrowsePresenter::breadcrumbs(
        model_.activeRootURL(), model_.session() ? model_.session()->currentDirectory() : std::nullopt);
    const QColor realmColour = currentShieldColours().color(model_.activeRealmTincture());
    // Stays null when the placeholder is shown; the look callback that uses it is registered only
    // when crumbs exist.
    RealmMarker* marker = nullptr;

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("browse.crumbs.row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(4);
    if (state.placeholder) {
        auto* text = new QLabel(*state.placeholder, row);
        text->setObjectName(QStringLiteral("browse.crumbs.placeholder"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(TextStyle::callout());
        followLook(text, [text](const Look& look) {
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, look.color(PaletteColor::ink, 0.64));
            text->setPalette(palette);
        });
        text->setMinimumHeight(22);
        layout->addWidget(text);
    } else {
        marker = new RealmMarker(realmColour, row);
        layout->addWidget(marker, 0, Qt::AlignVCenter);
        for (size_t i = 0; i < state.crumbs.size(); ++i) {
            const CrumbItem& item = state.crumbs[i];
            auto* button = new CrumbButton(item, realmColour, row);
            button->setObjectName(QStringLiteral("browse.crumb.%1").arg(i));
            // The URL is captured by value, so the lambda no longer depends on the crumb item that
            // will be replaced on the next refresh.
            connect(button, &QAbstractButton::clicked, this, [this, url = item.url] {
                if (const auto& haptics = model_.platform().haptics) haptics->perform(Haptics::Pattern::generic);
                // Opened from the event loop, after this bar is done with the click.
                QTimer::singleShot(0, &model_, [session = model_.session(), url] {
                    // The session is the one the model held at click time, and it is checked for
                    // null before the folder is opened.
                    if (session) session->open(url);
                });
            });
            layout->addWidget(button, 0, Qt::AlignVCenter);
            // The presenter asks for a chevron after every crumb except the last.
            if (item.chevronAfter) {
                auto* chevron = new QLabel(row);
                chevron->setObjectName(QStringLiteral("browse.crumbs.chevron"));
                followLook(chevron, [chevron](const Look& look) {
                    chevron->setPixmap(SymbolImage::pixmap(Symbol::chevronRight, QSize(8, 10),
                                                           look.color(PaletteColor::ink, 0.64),
                                                           chevron->devicePixelRatioF()));
                });
                layout->addWidget(chevron, 0, Qt::AlignVCenter);
            }
        }
    }
    // When the trail is shorter than the bar, the stretch keeps it packed to the leading edge.
    layout->addStretch(1);
    if (!state.placeholder)
        followLook(row, [this, row, marker](const Look& look) {
            const QColor colour = shieldColours(look).color(model_.activeRealmTincture());
            for (auto* crumb : row->findChildren<CrumbButton*>()) crumb->setRealmColour(colour);
            marker->setColour(colour);
        });
    // takeWidget removes the old row without deleting it; deleteLater below destroys it on a later
    // event-loop turn.
    QWidget* old = takeWidget();
    setWidget(row);
    // setWidget() turns the row's background filling on. The row must let
    // the page show through; an opaque-looking row that paints nothing would
    // leave whatever was there before under the trail.
    row->setAutoFillBackground(false);
    if (old) old->deleteLater();
    // The end of a long trail is what matters: show the shown folder.
    QTimer::singleShot(0, this, [this] { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); });
}

}  // namespace varneth
