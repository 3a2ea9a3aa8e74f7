#include "screens/navigation/welcome.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/grant_flow.h"
#include "screens/navigation/welcome_presenter.h"
#include "ui/app_fonts.h"
#include "ui/art_view.h"
#include "ui/kobbin_button.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The narrowest text column in which the headline's words still fit.
constexpr int kMinimumTextWidth = 250;
// The text column's least width beside the hero; narrower, the hero goes above.
constexpr int kSideBySideTextWidth = 330;

WrappedLabel* headline(const QString& text, QFont font, PaletteColor color, double opacity, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setFont(font);
    followLook(label, [label, color, opacity](const Look& look) { label->setColor(look.text(color, opacity)); });
    return label;
}

}  // namespace

WelcomeView::WelcomeView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("welcome"));
    setAttribute(Qt::WA_TranslucentBackground);
    const WelcomeContent content = WelcomeContent::make();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcome.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Its content takes the focus; the area itself would be a stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // The card keeps its hero and a readable text column: a narrower window
    // puts the hero above the texts and scrolls down, never sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    // Given to the scroll area while still empty, as the sidebar's content.
    scroll->setWidget(page);
    // Seen through to the window's paper, with no style sheet: a sheet's
    // colours are fixed when it polishes and stay through a change of look.
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(34, 34, 34, 34);
    pageLayout->addStretch(1);

    // The card's padding of 10 inside its own look, then 42 around the stack.
    auto* card = new KobbinCard(10, page);
    card->setObjectName(QStringLiteral("welcome.card"));
    // With the page's padding of 34 on each side the card stays within 980.
    card->setMaximumWidth(980 - 2 * 34);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QWidget(card);
    auto* row = new QHBoxLayout(stack);
    row->setContentsMargins(42, 42, 42, 42);
    row->setSpacing(34);
    card->contentLayout()->addWidget(stack);

    auto* hero = new ArtView(content.heroImage, stack);
    hero->setObjectName(QStringLiteral("welcome.hero"));
    hero->setFixedSize(300, 315);
    hero->setAccessibleName(content.heroAccessibleName);
    row->addWidget(hero, 0, Qt::AlignCenter);
    scroll_ = scroll;
    row_ = row;
    hero_ = hero;

    auto* column = new QWidget(stack);
    column->setObjectName(QStringLiteral("welcome.text"));
    column->setMaximumWidth(530);
    column->setMinimumWidth(kMinimumTextWidth);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(18);
    texts->addStretch(1);
    QFont big = AppFonts::font(44, QFont::Black, AppFonts::Design::rounded);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    auto* title = headline(content.headline, big, PaletteColor::ink, 1.0, column);
    title->setObjectName(QStringLiteral("welcome.headline"));
    auto* subtitle = headline(content.subheadline, AppFonts::font(23, QFont::ExtraBold, AppFonts::Design::rounded),
                              PaletteColor::fernDark, 1.0, column);
    subtitle->setObjectName(QStringLiteral("welcome.subheadline"));
    auto* sentence = headline(content.sentence, TextStyle::title3(), PaletteColor::ink, 0.76, column);
    sentence->setObjectName(QStringLiteral("welcome.sentence"));
    auto* grant = new KobbinButton(content.actionTitle, KobbinButton::Kind::primary, column);
    grant->setObjectName(QStringLiteral("welcome.grantButton"));
    grant->setSymbol(content.actionSymbol);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addWidget(sentence);
    texts->addWidget(grant, 0, Qt::AlignLeft);
    for (const WelcomeContent::Assurance& assurance : content.assurances) {
        auto* label = new SymbolLabelView(assurance.text, assurance.symbol, column);
        label->setObjectName(QStringLiteral("welcome.assurance"));
        followLook(label, [label](const Look& look) {
            label->setSymbolTint(look.color(PaletteColor::fernDark));
            QPalette palette = label->textLabel()->palette();
            palette.setColor(QPalette::WindowText, look.text(PaletteColor::ink));
            label->textLabel()->setPalette(palette);
        });
        label->textLabel()->setFont(TextStyle::body());
        texts->addWidget(label, 0, Qt::AlignLeft);
    }
    texts->addStretch(1);
    // Not aligned in the row: an aligned widget gets its size hint's height,
    // and the wrapped texts need the height their width asks for.
    row->addWidget(column, 1);

    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(card, 1);
    centred->addStretch(0);
    pageLayout->addLayout(centred);
    pageLayout->addStretch(1);

    connect(grant, &QAbstractButton::clicked, this, [this] { model_.grantFlow().grantRealm(); });
}

void WelcomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side needs the page's and card's paddings, the hero, the gap
    // and a readable text column.
    constexpr int sideBySide = 2 * 34 + 2 * 10 + 2 * 42 + 300 + 34 + kSideBySideTextWidth;
    const auto direction = scroll_->viewport()->width() >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row_->direction() != direction) row_->setDirection(direction);
}

}  // namespace varneth
