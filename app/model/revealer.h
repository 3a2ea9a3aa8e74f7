#pragma once

#include <vector>

#include "foundation/file_url.h"

namespace varneth {

// Shows items selected in the file manager (org.freedesktop.FileManager1 over
// D-Bus, else the parent folder of the first). GUI thread; never blocks on
// the disk.
class Revealer {
public:
    virtual ~Revealer() = default;
    virtual void reveal(const std::vector<tessik::FileUrl>& items) = 0;
    void reveal(const tessik::FileUrl& item) { reveal(std::vector<tessik::FileUrl>{item}); }
};

}  // namespace varneth
