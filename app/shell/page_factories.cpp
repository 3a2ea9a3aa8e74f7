#include "shell/page_factories.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "actions/organise_plan.h"
#include "screens/browse/browse_page.h"
#include "screens/organise/organise_sheet.h"
#include "screens/patrol/patrol_page.h"
#include "screens/territories/territories_page.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// A card naming a page that is still to come.
QWidget* placeholderPage(const QString& objectName, const QString& title, const QString& note, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(34, 34, 34, 34);
    auto* card = new KobbinCard(18, page);
    card->setMaximumWidth(460);
    auto* heading = new QLabel(title, card);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TextStyle::title2(AppFonts::Design::rounded));
    auto* text = new WrappedLabel(note, card);
    text->setFont(TextStyle::callout());
    const Look look = currentLook();
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, look.color(PaletteColor::ink));
    heading->setPalette(palette);
    text->setColor(look.color(PaletteColor::ink, 0.64));
    card->contentLayout()->addWidget(heading);
    card->contentLayout()->addWidget(text);
    outer->addWidget(card, 0, Qt::AlignCenter);
    return page;
}

// Lists the plan's folders until the organise sheet is built.
QDialog* placeholderOrganiseSheet(const tessik::OrganisePlan& plan, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("organise.placeholder"));
    dialog->setWindowTitle(QStringLiteral("Organise"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    QStringList lines;
    for (const auto& move : plan.moves)
        lines << QString::fromStdString(move.destinationFolderName) + QStringLiteral(" \u2014 ") +
                     QString::number(move.files.size()) + QStringLiteral(" files");
    auto* text = new WrappedLabel(lines.isEmpty() ? QStringLiteral("No loose files to sort.") : lines.join('\n'), dialog);
    text->setColor(currentLook().color(PaletteColor::ink));
    layout->addWidget(text);
    auto* close = new KobbinButton(QStringLiteral("Close"), KobbinButton::Kind::bordered, dialog);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->resize(420, 220);
    return dialog;
}

}  // namespace

PageFactories PageFactories::placeholders() {
    PageFactories factories;
    factories.territories = [](const PageContext&, QWidget* parent) {
        return placeholderPage(QStringLiteral("placeholder.territories"), QStringLiteral("Your Territories"),
                               QStringLiteral("Pick a realm in the sidebar."), parent);
    };
    factories.patrol = [](const PageContext&, QWidget* parent) {
        return placeholderPage(QStringLiteral("placeholder.patrol"), QStringLiteral("Patrol"),
                               QStringLiteral("The realm's patrol page comes here."), parent);
    };
    factories.browse = [](const PageContext&, QWidget* parent) {
        return placeholderPage(QStringLiteral("placeholder.browse"), QStringLiteral("Browse"),
                               QStringLiteral("The realm's folders come here."), parent);
    };
    factories.organiseSheet = [](const PageContext&, const tessik::OrganisePlan& plan, QWidget* parent) {
        return placeholderOrganiseSheet(plan, parent);
    };
    return factories;
}

PageFactories PageFactories::standard() {
    PageFactories factories = placeholders();
    // Each screen replaces its stand-in here, one line per page.
    factories.organiseSheet = makeOrganiseSheet;
    factories.patrol = makePatrolPage;
    factories.territories = makeTerritoriesPage;
    factories.browse = makeBrowsePage;
    return factories;
}

}  // namespace varneth
