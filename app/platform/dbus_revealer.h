#pragma once

#include "model/revealer.h"

namespace varneth {

// Asks the desktop's file manager to show the items selected
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers,
// opens the first item's folder with the default handler instead.
class DBusRevealer final : public Revealer {
public:
    using Revealer::reveal;
    void reveal(const std::vector<tessik::FileUrl>& items) override;
};

}  // namespace varneth
