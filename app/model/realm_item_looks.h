#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "actions/file_identity.h"

namespace tessik {
class FileUrl;
class ScopedAccess;
class TrashService;
}  // namespace tessik

namespace varneth {

// What the screens may say of an item of the active realm.
enum class ItemState {
    // It stands in the realm: it can be revealed and moved.
    there,
    // Nothing stands at its place in the realm, nor a folder on the way to it.
    gone,
    // Its place could not be looked at (no permission, reached only through a
    // link, an I/O error): it may well be there.
    unknown,
    // The realm's folder could not be held: no access, nothing there, or
    // another folder (a link to elsewhere) in its place. Nothing at its path is
    // looked at.
    realmAway,
};

struct ItemSeen {
    ItemState state = ItemState::unknown;
    // With `there`: what a later move holds the item to.
    std::optional<tessik::FileIdentity> identity;
};

// Looks at `items` from the folder `access` grants, opened once and checked
// to be the granted one, each reached from it without following any link:
// never through whatever stands at the realm's path now. For the executor:
// it touches the disk and no model state.
std::vector<ItemSeen> lookBelowRealm(const std::shared_ptr<tessik::ScopedAccess>& access,
                                     const tessik::TrashService& service, const std::vector<tessik::FileUrl>& items);

}  // namespace varneth
