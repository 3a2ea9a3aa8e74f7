/*
 * A button for one realm whose visible face is a KobbinCard holding the realm's shield, name, size
 * and findings. The button paints nothing itself and takes its size hint from the card. The card
 * lets mouse events through, so clicks land on the button. Focus entering and leaving the button
 * turns the card's focus ring on and off, and the shield's colours follow look changes.
 */
#include "screens/territories/territory_chip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "screens/territories/ink_label.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/shield_colours.h"
#include "ui/shield_view.h"
#include "ui/tactile_press.h"
#include "ui/text_labels.h"

namespace varneth {

TerritoryChip::TerritoryChip(const TerritoriesPresenter::Chip& chip, const tessik::RealmIdentity& shield,
                             QWidget* parent)
    : QAbstractButton(parent), path_(chip.path) {
    setObjectName(QStringLiteral("territories.chip"));
    setAccessibleName(chip.accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click does not move the keyboard focus onto the chip.
    setFocusPolicy(Qt::TabFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new KobbinCard(12, this);
    card_ = card;
    // Without this the card would take the clicks meant for the button under it.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* shieldView = new RealmShieldView(shield, shieldColours(currentLook()), card);
    followLook(shieldView, [shieldView](const Look& look) { shieldView->setColours(shieldColours(look)); });
    shieldView->setObjectName(QStringLiteral("territories.chip.shield"));
    shieldView->setFixedSize(36, 36);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new ElidedLabel(chip.name, card);
    name->setObjectName(QStringLiteral("territories.chip.name"));
    name->setFont(TextStyle::headline());
    followInk(name, PaletteColor::ink);
    texts->addWidget(name);
    texts->addWidget(inkLabel(chip.bytes, TextStyle::caption(), PaletteColor::ink, 0.64, card));
    texts->addWidget(inkLabel(chip.findings, TextStyle::caption(), PaletteColor::ink, 0.64, card));
    row->addWidget(shieldView, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    outer->addWidget(card);
    TactilePress::attach(this);
}

// The button's own layout adds no margins, so the card's hint is the chip's.
QSize TerritoryChip::sizeHint() const { return card_->sizeHint(); }

void TerritoryChip::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The base handler runs first, then the card shows the ring the button itself never paints.
    card_->setFocusRingShown(true);
}

void TerritoryChip::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    card_->setFocusRingShown(false);
}

}  // namespace varneth
