#pragma once

#include "foundation/file_url.h"

namespace varneth {

// Shows an item in the file manager (org.freedesktop.FileManager1 over
// D-Bus, else its parent folder). GUI thread; never blocks on the disk.
class Revealer {
public:
    virtual ~Revealer() = default;
    virtual void reveal(const tessik::FileUrl& item) = 0;
};

}  // namespace varneth
