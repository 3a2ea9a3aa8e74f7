/*
 * Looks at a realm's items through its scoped access and turns the trash service's findings into
 * the states the screens show. The realm's folder is held once; with no access, no items or a
 * failed hold, every item stays realmAway.
 */
#include "model/realm_item_looks.h"

#include "actions/trash_service.h"
#include "foundation/file_url.h"
#include "realms/scoped_access.h"

namespace varneth {

std::vector<ItemSeen> lookBelowRealm(const std::shared_ptr<tessik::ScopedAccess>& access,
                                     const tessik::TrashService& service, const std::vector<tessik::FileUrl>& items) {
    // Each slot starts as realmAway, so every return gives one entry per item, and an item that
    // gets no look keeps that state.
    std::vector<ItemSeen> seen(items.size(), ItemSeen{ItemState::realmAway, std::nullopt});
    if (!access || items.empty()) return seen;
    std::optional<tessik::platform::RealmRoot> root;
    try {
        root = access->holdRoot();
    } catch (const std::exception&) {
        // Not the granted folder, or none there to open: what stands at the
        // path is not the realm, whatever it holds.
        return seen;
    }
    const std::vector<tessik::ItemLook> looks = service.look(items, *root);
    for (size_t i = 0; i < looks.size(); ++i) {
        switch (looks[i].found) {
        case tessik::ItemLook::Found::item: seen[i] = {ItemState::there, looks[i].identity}; break;
        case tessik::ItemLook::Found::nothing: seen[i] = {ItemState::gone, std::nullopt}; break;
        case tessik::ItemLook::Found::unknown: seen[i] = {ItemState::unknown, std::nullopt}; break;
        }
    }
    return seen;
}

}  // namespace varneth
