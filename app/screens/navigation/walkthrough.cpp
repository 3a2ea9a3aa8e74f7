/*
 * A fixed-size modal sheet that steps through WalkthroughPresenter's pages with a picture, a
 * centred heading and body, page dots, and Skip and forward buttons. The view keeps only the
 * current page; refresh asks the presenter for that page's state and pushes it into the widgets.
 * forward either advances and refreshes, or accepts the dialog on the page that dismisses, while
 * Skip rejects it. Return or Enter presses forward from anywhere, and the theme controller's
 * change signal recolours the texts.
 */
#include "screens/navigation/walkthrough.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/navigation/walkthrough_presenter.h"
#include "ui/app_fonts.h"
#include "ui/focus_order.h"
#include "ui/art_view.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/paper_backdrop.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

// Each dot is 8 px across, with 8 px between neighbours.
constexpr int kDot = 8;
constexpr int kDotSpacing = 8;
constexpr int kTextWidth = 480;

// Plain text, so the page copy is never read as markup; wrapped and centred within the fixed
// 480-wide column.
QLabel* centredText(QFont font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

}  // namespace

PageDots::PageDots(QWidget* parent) : QWidget(parent) {
    // A fixed policy keeps the dots at exactly their hinted width, so the layout can centre them.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PageDots::setDots(int count, int current) {
    count_ = count;
    current_ = current;
    // The width hint depends on the count, so the layout must be told to ask again.
    updateGeometry();
    update();
}

// Example: 4 dots are 4 × 8 + 3 × 8 = 56 wide; zero dots take no width.
QSize PageDots::sizeHint() const { return {count_ > 0 ? count_ * kDot + (count_ - 1) * kDotSpacing : 0, kDot}; }

void PageDots::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(i == current_ ? look.color(PaletteColor::fernDark) : look.color(PaletteColor::ink, 0.18));
        // Dot i starts at i × 16; the current one is filled fern, and the others faint ink.
        painter.drawEllipse(QRectF(i * (kDot + kDotSpacing), 0, kDot, kDot));
    }
}

WalkthroughView::WalkthroughView(ThemeController& theme, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("walkthrough"));
    setWindowTitle(QStringLiteral("Welcome to Varneth"));
    setFixedSize(kSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(0);
    layout->addSpacing(8);
    // This stretch and the one below the texts share the spare height, which keeps the content
    // centred vertically.
    layout->addStretch(1);
    image_ = new ArtView(QString(), this);
    image_->setObjectName(QStringLiteral("walkthrough.image"));
    image_->setFixedHeight(220);
    image_->setAccessibleName(QString());
    layout->addWidget(image_);
    layout->addSpacing(20);

    auto* texts = new QWidget(this);
    // The sheet is wider than the column's 480 at most, so the column is always 480.
    texts->setFixedWidth(kTextWidth);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(10);
    heading_ = centredText(AppFonts::font(26, QFont::Black, AppFonts::Design::rounded), texts);
    heading_->setObjectName(QStringLiteral("walkthrough.heading"));
    body_ = centredText(TextStyle::title3(), texts);
    body_->setObjectName(QStringLiteral("walkthrough.body"));
    textLayout->addWidget(heading_);
    textLayout->addWidget(body_);
    layout->addWidget(texts, 0, Qt::AlignHCenter);

    // The longest page's last line keeps clear of the dots.
    layout->addSpacing(16);
    layout->addStretch(1);
    dots_ = new PageDots(this);
    dots_->setObjectName(QStringLiteral("walkthrough.dots"));
    layout->addWidget(dots_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    skip_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, this);
    skip_->setObjectName(QStringLiteral("walkthrough.skip"));
    forward_ = new KobbinButton(QString(), KobbinButton::Kind::primary, this);
    forward_->setObjectName(QStringLiteral("walkthrough.forward"));
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(forward_);
    layout->addLayout(buttons);

    connect(skip_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(forward_, &QAbstractButton::clicked, this, &WalkthroughView::forward);
    connect(&theme, &ThemeController::changed, this, &WalkthroughView::applyLook);
    // Applied once here, because the signal only covers later theme changes.
    applyLook();
    refresh();
}

void WalkthroughView::forward() {
    if (WalkthroughPresenter::present(page_).forwardDismisses) {
        accept();
        return;
    }
    page_ = WalkthroughPresenter::next(page_);
    refresh();
}

void WalkthroughView::refresh() {
    const WalkthroughState state = WalkthroughPresenter::present(page_);
    image_->setAssetName(state.page.image);
    heading_->setText(state.page.heading);
    body_->setText(state.page.body);
    // The texts wrap to their full height, never cut, and take the height of
    // the tallest page's, so the picture and heading stay put from page to page.
    int headingHeight = 0;
    int bodyHeight = 0;
    for (const WalkthroughPage& page : WalkthroughPresenter::pages()) {
        // Every page is measured at the column width against a 10000-high bound, so nothing is
        // clipped while measuring.
        headingHeight = std::max(headingHeight, QFontMetrics(heading_->font()).boundingRect(
            QRect(0, 0, kTextWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, page.heading).height());
        bodyHeight = std::max(bodyHeight, QFontMetrics(body_->font()).boundingRect(
            QRect(0, 0, kTextWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, page.body).height());
    }
    // Taking the larger of this and the label's own height-for-width covers any gap between the
    // two ways of measuring.
    heading_->setMinimumHeight(std::max(headingHeight, heading_->heightForWidth(kTextWidth)));
    body_->setMinimumHeight(std::max(bodyHeight, body_->heightForWidth(kTextWidth)));
    dots_->setDots(state.dotCount, state.pageIndex);
    skip_->setText(state.skipTitle);
    skip_->setVisible(state.showsSkip);
    forward_->setText(state.forwardTitle);
    // The forward button stays where it was when "Skip" goes away.
    forward_->setFocus();
}

void WalkthroughView::applyLook() {
    const Look look = currentLook();
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, look.color(PaletteColor::ink));
    heading_->setPalette(palette);
    // The palette is reused, so the body differs from the heading only in its muted ink.
    palette.setColor(QPalette::WindowText, look.color(PaletteColor::ink, 0.64));
    body_->setPalette(palette);
    update();
}

void WalkthroughView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a bare Return or a keypad Enter counts; any other modifier passes the key on to the
    // dialog's own handling.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        forward_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool WalkthroughView::focusNextPrevChild(bool next) {
    // FocusOrder gets the first say over Tab; the dialog's default order applies only when it
    // declines.
    return FocusOrder::move(this, next) || QDialog::focusNextPrevChild(next);
}

void WalkthroughView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Return presses the forward button wherever the focus is, so the button
    // shows its ring from the first page, however the sheet came up.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Repainted now, so that the ring appears at once rather than waiting for a later paint.
    forward_->update();
}

void WalkthroughView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The backdrop is painted with the current look each time, so a theme change shows on the next
    // paint.
    PaperBackdrop::paint(painter, rect(), currentLook());
}

}  // namespace varneth
