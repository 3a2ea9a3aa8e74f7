#pragma once

#include "model/login_item_service.h"

namespace varneth {

// Stands in until the autostart entry is written: never enabled, and every
// change fails with a description the log shows.
class UnavailableLoginItemService final : public LoginItemService {
public:
    bool isEnabled() const override { return false; }
    std::optional<std::string> registerLoginItem() override { return "launch at login is not available"; }
    std::optional<std::string> unregisterLoginItem() override { return "launch at login is not available"; }
};

}  // namespace varneth
