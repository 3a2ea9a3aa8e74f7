#pragma once

#include <QString>
#include "ui/symbol.h"

namespace varneth {

// One button of the section with the caption under it.
struct DesktopTidyAction {
    QString title;
    Symbol symbol{};
    bool enabled = true;
    QString caption;
};

// The sidebar's "Tidy my Desktop" section: a grant offer until the Desktop is
// granted, then the stash and sort buttons, held back while Review Only is on.
struct DesktopTidyState {
    // False where there is no Desktop at all (it is the home folder): the
    // section is not shown, since there is nothing to grant or tidy.
    bool shown = true;
    QString title;
    bool granted = false;
    DesktopTidyAction grant;  // while not granted
    DesktopTidyAction stash;  // while granted
    DesktopTidyAction sort;   // while granted
};

struct DesktopTidyPresenter {
    static DesktopTidyState present(bool hasDesktop, bool desktopGranted, bool reviewOnly);
};

}  // namespace varneth
