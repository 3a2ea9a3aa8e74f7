#pragma once

#include <chrono>
#include <functional>

namespace tessik {

// Runs jobs on the one thread that owns an object (the GUI thread in the
// application), in the order they were posted once their delay has passed.
// Callable from any thread.
class OwnerQueue {
public:
    virtual ~OwnerQueue() = default;
    virtual void post(std::function<void()> job, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) = 0;
};

}  // namespace tessik
