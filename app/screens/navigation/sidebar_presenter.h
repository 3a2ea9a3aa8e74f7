#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "foundation/file_url.h"
#include "model/dialog_presenter.h"
#include "model/realm_reachability.h"
#include "realms/grant.h"
#include "realms/realm_identity.h"
#include "ui/symbol.h"

namespace varneth {

// The well-known folders the sidebar may offer as shortcuts, as the system
// gives them; an absent one is never offered.
struct SidebarLocations {
    std::optional<tessik::FileUrl> home;
    std::optional<tessik::FileUrl> desktop;
    std::optional<tessik::FileUrl> downloads;
    std::optional<tessik::FileUrl> applications;

    // The user's home, the model's Desktop (none when it is the home folder
    // itself), the XDG download folder, and ~/Applications; each only while
    // the model's last look found a folder there.
    static SidebarLocations of(const RealmReachability& reachability);
};

// One realm's row.
struct SidebarRealmRow {
    tessik::Grant grant;
    QString name;  // plain text
    tessik::RealmIdentity identity;
    // The realm's colour: the shield's primary tincture.
    tessik::RealmIdentity::Tincture tint;
    // Its folder can be opened; a disconnected row's button is disabled and
    // it shows the disconnected line with "Grant again…".
    bool connected = true;
    // The active realm's row is the only one highlighted.
    bool active = false;

    bool operator==(const SidebarRealmRow&) const = default;
};

// A quick way into a folder some grant covers.
struct SidebarShortcut {
    QString id;  // equals the name
    QString name;
    tessik::FileUrl url;  // as the system gave it
    Symbol systemImage{};

    bool operator==(const SidebarShortcut&) const = default;
};

struct SidebarState {
    QString headerTitle;
    QString headerSubtitle;
    QString headerAccessibleName;
    QString realmsTitle;
    std::vector<SidebarRealmRow> realms;
    std::vector<SidebarShortcut> shortcuts;
    QString disconnectedText;
    QString regrantTitle;
    QString removeActionTitle;
    QString grantAnotherTitle;
    Symbol grantAnotherSymbol{};
    QString patrolAllTitle;
    Symbol patrolAllSymbol{};
    bool patrolAllEnabled = true;
};

// What the sidebar reads, as plain values and questions.
struct SidebarInput {
    std::vector<tessik::Grant> grants;  // stored order
    std::optional<tessik::FileUrl> activeRoot;
    bool isPatrolling = false;
    // Whether a grant covers the location and its folder opened at the model's last look.
    std::function<bool(const tessik::FileUrl&)> canOpen;
    // The realm's shield: the user's, else the one derived from the path.
    std::function<tessik::RealmIdentity(const std::string& path)> identity;
    SidebarLocations locations;
};

struct SidebarPresenter {
    static SidebarState present(const SidebarInput& input);

    // The folder's last path component; "/" for the root.
    static QString displayName(const std::string& grantPath);
    // Home, Desktop, Downloads, Applications, in that order: each one that has
    // a location, that a grant covers and opens, and that is not itself a realm.
    static std::vector<SidebarShortcut> shortcuts(const SidebarLocations& locations,
                                                  const std::vector<tessik::Grant>& grants,
                                                  const std::function<bool(const tessik::FileUrl&)>& canOpen);
    // Exact string equality of the standardised paths.
    static bool isActive(const tessik::Grant& grant, const std::optional<tessik::FileUrl>& activeRoot);

    // "Remove NAME?", or "Remove realm?" without a pending removal.
    static QString removalTitle(const std::optional<tessik::Grant>& pending);
    // "Remove Realm" (destructive, only with a pending removal) then "Cancel".
    static DialogRequest removalDialog(const std::optional<tessik::Grant>& pending);
};

}  // namespace varneth
