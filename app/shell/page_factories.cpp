/*
 * Wires each page slot to its screen's maker.
 */
#include "shell/page_factories.h"

#include "screens/browse/browse_page.h"
#include "screens/organise/organise_sheet.h"
#include "screens/patrol/patrol_page.h"
#include "screens/territories/territories_page_view.h"

namespace varneth {

PageFactories PageFactories::standard() {
    PageFactories factories;
    factories.organiseSheet = makeOrganiseSheet;
    factories.patrol = makePatrolPage;
    factories.territories = makeTerritoriesPage;
    factories.browse = makeBrowsePage;
    return factories;
}

}  // namespace varneth
