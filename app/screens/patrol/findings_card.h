#pragma once

class QWidget;

namespace varneth {

struct PageContext;

// The findings card of the patrol page: what the last patrol suggests
// reclaiming, with ticks, sorting, filters and the batch bar.
QWidget* makeFindingsCard(const PageContext& context, QWidget* parent);

}  // namespace varneth
