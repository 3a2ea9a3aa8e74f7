#pragma once

class QWidget;

namespace varneth {

struct PageContext;

// The browse page of the active realm: the breadcrumb bar, the browse table
// and its footer, and the filter field at the trailing end of the main
// window's header while the page is shown.
QWidget* makeBrowsePage(const PageContext& context, QWidget* parent);

}  // namespace varneth
