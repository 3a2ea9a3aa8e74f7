#pragma once

#include <functional>

namespace tessik::platform {

// The owner's event loop as the watchers see it: it calls back, on its own
// thread, whenever a registered descriptor is readable. A handler may remove
// any registration, its own included, while it runs.
class FdMonitor {
public:
    virtual ~FdMonitor() = default;
    virtual void add(int fd, std::function<void()> onReadable) = 0;
    virtual void remove(int fd) = 0;
};

}  // namespace tessik::platform
