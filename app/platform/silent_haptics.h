#pragma once

#include "model/haptics.h"

namespace varneth {

// Linux desktops have no haptic device: the moments are kept, nothing plays.
class SilentHaptics final : public Haptics {
public:
    void perform(Pattern) override {}
};

}  // namespace varneth
