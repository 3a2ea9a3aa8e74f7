#pragma once

#include <chrono>
#include <functional>

#include "scan/owner_queue.h"

namespace varneth {

// Runs `job` on the GUI thread's event loop, after the events already posted.
// Callable from any thread; needs a QCoreApplication.
void postToMainThread(std::function<void()> job);

// The core's owner queue on the GUI thread's event loop (the browse session's
// results). A delayed job waits on a timer started on the GUI thread.
class MainThreadQueue final : public tessik::OwnerQueue {
public:
    void post(std::function<void()> job, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) override;
};

}  // namespace varneth
