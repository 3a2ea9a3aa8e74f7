/*
 * Builds PageFactories whose pages are bare widgets and a bare dialog, each parented to the given
 * parent and named so a test can find it by object name.
 */
#include "support/app/stand_in_pages.h"

#include <QDialog>
#include <QWidget>

namespace varneth::test {

namespace {

PageFactory named(const char* name) {
    // Each call makes a new widget; the context is ignored.
    return [name](const PageContext&, QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(QString::fromLatin1(name));
        return page;
    };
}

}  // namespace

PageFactories standInPages() {
    PageFactories factories;
    factories.territories = named("placeholder.territories");
    factories.patrol = named("placeholder.patrol");
    factories.browse = named("placeholder.browse");
    factories.organiseSheet = [](const PageContext&, const tessik::OrganisePlan&, QWidget* parent) {
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("organise.placeholder"));
        return dialog;
    };
    return factories;
}

}  // namespace varneth::test
