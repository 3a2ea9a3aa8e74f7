#pragma once

namespace varneth {

// The stored setting the walkthrough's dismissal writes and the settings
// window clears to show the walkthrough again.
inline constexpr const char* kHasSeenWalkthroughKey = "hasSeenWalkthrough";

}  // namespace varneth
