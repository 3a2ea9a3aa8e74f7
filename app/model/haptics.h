#pragma once

namespace varneth {

// Haptic feedback at the moments the model names. Linux desktops have no such
// device, so production does nothing; tests record the sequence.
class Haptics {
public:
    enum class Pattern { generic, levelChange };
    virtual ~Haptics() = default;
    virtual void perform(Pattern pattern) = 0;
};

}  // namespace varneth
