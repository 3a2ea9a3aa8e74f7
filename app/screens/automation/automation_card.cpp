#include "screens/automation/automation_card.h"

#include <QFrame>

#include "screens/navigation/page_factories.h"

namespace varneth {

QWidget* makeAutomationCard(const PageContext&, QWidget* parent) {
    // An empty frame until the card's sections are in place.
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("automation.card"));
    return card;
}

}  // namespace varneth
