#pragma once

namespace varneth {

struct SceneContext;
class SweepState;

// What a page of the main window is made with: the window's scene (model,
// shell, look, dialogs) and the main window's presentation state, which the
// page sets to ask for the organise sheet or to keep the browse selection.
struct PageContext {
    const SceneContext& scene;
    SweepState& window;
};

}  // namespace varneth
