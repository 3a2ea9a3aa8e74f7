#include "screens/navigation/welcome_presenter.h"

namespace varneth {

WelcomeContent WelcomeContent::make() {
    WelcomeContent content;
    content.heroImage = QStringLiteral("KobbinHero");
    content.heroAccessibleName = QStringLiteral("A friendly green Varneth carrying a lantern and disk shield");
    content.headline = QStringLiteral("KNOW WHAT GREW.");
    content.subheadline = QStringLiteral("RECLAIM YOUR REALM.");
    content.sentence = QStringLiteral(
        "Varneth maps a folder, remembers it, then shows you what changed. It never deletes on its own.");
    content.actionTitle = QStringLiteral("Choose a realm to patrol");
    content.actionSymbol = QStringLiteral("folder.badge.plus");  // symbol
    content.assurances = {
        {QStringLiteral("Local metadata only"), QStringLiteral("lock.fill")},                 // symbol
        {QStringLiteral("Review before Trash"), QStringLiteral("checkmark.shield.fill")},     // symbol
        {QStringLiteral("No subscriptions"), QStringLiteral("sterlingsign.circle.fill")},     // symbol
    };
    return content;
}

}  // namespace varneth
