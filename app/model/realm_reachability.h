#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/file_url.h"

namespace varneth {

// Which folders the screens may show as open: each realm's, and the user's
// own folders they offer a way into. The model fills it on its executor, so
// a screen reads it without a system call or the grant store's lock.
struct RealmReachability {
    // One of the user's own folders.
    struct Place {
        tessik::FileUrl url;  // as the system gives it
        // A folder stands there now.
        bool exists = false;
        // A grant covers it and that grant's bookmark still finds its folder.
        bool opens = false;

        bool operator==(const Place&) const = default;
    };

    // Whether access to the folder opens, by standardised path: each realm's
    // root and each place are looked at.
    std::map<std::string, bool> opensByPath;
    std::optional<Place> home;
    // The XDG desktop; none when it is the home folder itself.
    std::optional<Place> desktop;
    std::optional<Place> downloads;
    // ~/Applications.
    std::optional<Place> applications;

    // Whether access to the folder opened when it was last looked at. A folder
    // not looked at yet counts as open: a look follows every change of the
    // grants, and a realm just granted was there a moment ago.
    bool opens(const tessik::FileUrl& url) const {
        auto found = opensByPath.find(tessik::PathText::standardize(url.path()));
        return found == opensByPath.end() || found->second;
    }

    bool operator==(const RealmReachability&) const = default;
};

}  // namespace varneth
