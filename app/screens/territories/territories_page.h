#pragma once

class QWidget;

namespace varneth {

struct PageContext;

// The page of all realms shown while none is active: three summary tiles, the
// territory map and a chip per realm. Choosing a territory or a chip makes
// that realm active.
QWidget* makeTerritoriesPage(const PageContext& context, QWidget* parent);

}  // namespace varneth
