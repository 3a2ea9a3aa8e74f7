#pragma once

namespace varneth::Animations {

// The one switch for every animation of the screens. Tests and the screen
// renderer turn it off so each picture shows the end state at once.
bool enabled();
void setEnabled(bool enabled);

}  // namespace varneth::Animations
