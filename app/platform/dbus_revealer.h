#pragma once

#include "platform/revealer.h"

namespace varneth {

// Asks the desktop's file manager to show the item selected
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers,
// opens the item's folder with the default handler instead.
class DBusRevealer final : public Revealer {
public:
    void reveal(const tessik::FileUrl& item) override;
};

}  // namespace varneth
