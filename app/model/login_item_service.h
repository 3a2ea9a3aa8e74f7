#pragma once

#include <optional>
#include <string>

namespace varneth {

// Whether the application starts when the user logs in. The service is the
// only record of it. GUI thread.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // True exactly when the application is registered and enabled.
    virtual bool isEnabled() const = 0;
    // Each returns nothing on success, else the failure's description.
    virtual std::optional<std::string> registerLoginItem() = 0;
    virtual std::optional<std::string> unregisterLoginItem() = 0;
};

}  // namespace varneth
