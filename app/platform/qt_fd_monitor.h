#pragma once

#include <map>
#include <memory>

#include "platform/fd_monitor.h"

class QSocketNotifier;

namespace varneth {

// Readable descriptors reported by the GUI thread's event loop.
class QtFdMonitor final : public tessik::platform::FdMonitor {
public:
    QtFdMonitor();
    ~QtFdMonitor() override;

    void add(int fd, std::function<void()> onReadable) override;
    void remove(int fd) override;

private:
    std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
};

}  // namespace varneth
