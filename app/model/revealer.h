#pragma once

#include <functional>
#include <vector>

#include "foundation/file_url.h"

namespace varneth {

// Shows items selected in the file manager (org.freedesktop.FileManager1 over
// D-Bus, else the parent folder of the first). GUI thread; never blocks on
// the disk. When nothing could show them, `failed` is called once on the GUI
// thread, at once or when the desktop has answered.
class Revealer {
public:
    using Failed = std::function<void()>;
    virtual ~Revealer() = default;
    virtual void reveal(const std::vector<tessik::FileUrl>& items, Failed failed) = 0;
};

}  // namespace varneth
