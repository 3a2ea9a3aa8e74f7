/*
 * Fills the welcome page's fixed content from literals; it reads no state, so every call returns
 * the same content.
 */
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
    content.actionSymbol = Symbol::folderBadgePlus;
    // Shown in this order under the grant button, each with its symbol.
    content.assurances = {
        {QStringLiteral("Local metadata only"), Symbol::lockFill},
        {QStringLiteral("Review before Trash"), Symbol::checkmarkShieldFill},
        {QStringLiteral("No subscriptions"), Symbol::sterlingsignCircleFill},
    };
    return content;
}

}  // namespace varneth
