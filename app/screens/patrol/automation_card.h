#pragma once

class QWidget;

namespace varneth {

struct PageContext;

// The active realm's automation card: how often the realm is patrolled on its
// own and the filing rules that sort its new files, both read and written
// through the model. The patrol page hosts it in its automations disclosure.
// Without a grant covering the active realm it is an empty, hidden widget.
QWidget* makeAutomationCard(const PageContext& context, QWidget* parent);

}  // namespace varneth
