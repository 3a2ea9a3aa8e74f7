#pragma once

#include <functional>

#include "screens/common/page_context.h"

class QDialog;
class QWidget;

namespace tessik {
struct OrganisePlan;
}

namespace varneth {

// Makes a page as a child of `parent`. A page is made afresh whenever the
// active realm changes or the user comes back to it from another page, and
// whenever the window's content is rebuilt after a palette change.
using PageFactory = std::function<QWidget*(const PageContext& context, QWidget* parent)>;
// Makes the organise sheet for a plan; the main window opens it window-modal
// and clears its flag when the dialog finishes.
using OrganiseSheetFactory =
    std::function<QDialog*(const PageContext& context, const tessik::OrganisePlan& plan, QWidget* parent)>;

// The pages the detail column can show besides the welcome page.
struct PageFactories {
    PageFactory territories;
    PageFactory patrol;
    PageFactory browse;
    OrganiseSheetFactory organiseSheet;

    // The screens of the application; one line per page in page_factories.cpp.
    static PageFactories standard();
};

}  // namespace varneth
