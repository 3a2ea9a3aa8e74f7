#pragma once

#include "model/repeating_timer.h"

namespace varneth {

// QTimer on the GUI thread's event loop.
class QtRepeatingTimerFactory final : public RepeatingTimerFactory {
public:
    std::unique_ptr<RepeatingTimer> startRepeating(double intervalSeconds, std::function<void()> onFire) override;
};

}  // namespace varneth
