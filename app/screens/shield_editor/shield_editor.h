#pragma once

class QWidget;

namespace varneth {

struct PageContext;

// Opens the active realm's shield editor window-modal over `parent`.
void openShieldEditor(const PageContext& context, QWidget* parent);

}  // namespace varneth
