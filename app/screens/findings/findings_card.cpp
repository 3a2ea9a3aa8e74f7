/*
 * Creates the findings card as an empty QFrame under parent, with object name patrol.findings.
 */
#include "screens/findings/findings_card.h"

#include <QFrame>

namespace varneth {

QWidget* makeFindingsCard(const PageContext&, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("patrol.findings"));
    return card;
}

}  // namespace varneth
