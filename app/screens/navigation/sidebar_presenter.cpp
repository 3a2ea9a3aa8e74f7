/*
 * Turns the model's plain values into the sidebar's state: one row per grant in stored order, the
 * well-known folder shortcuts, the fixed texts and symbols, and the removal dialog. present builds
 * each row through the SidebarInput callbacks, falling back to a path-derived shield when no
 * identity callback is given and to disconnected when no canOpen is given. Realm matching and
 * shortcut exclusion both compare standardised paths, so two spellings that standardise alike
 * count as one folder. Every function is static and reads only its arguments.
 */
#include "screens/navigation/sidebar_presenter.h"

#include <set>

#include "review/realm_summary_builder.h"

namespace varneth {

namespace {

// A place counts only when the model's last look found it existing; an absent place and one marked
// missing both give nullopt, which keeps that shortcut off the sidebar.
std::optional<tessik::FileUrl> existing(const std::optional<RealmReachability::Place>& place) {
    if (!place || !place->exists) return std::nullopt;
    return place->url;
}

std::string standardizedPath(const tessik::FileUrl& url) { return url.standardized().path(); }

}  // namespace

SidebarLocations SidebarLocations::of(const RealmReachability& reachability) {
    SidebarLocations locations;
    locations.home = existing(reachability.home);
    // The same Desktop the model grants and tidies (none when it is the home folder).
    locations.desktop = existing(reachability.desktop);
    locations.downloads = existing(reachability.downloads);
    // Linux keeps no applications folder a user browses; offer one only where it exists.
    locations.applications = existing(reachability.applications);
    return locations;
}

QString SidebarPresenter::displayName(const std::string& grantPath) {
    return QString::fromStdString(tessik::RealmSummaryBuilder::displayName(grantPath));
}

// With no active root no row is active; the grant's path goes through a URL first so that both
// sides are standardised the same way before the string comparison.
bool SidebarPresenter::isActive(const tessik::Grant& grant, const std::optional<tessik::FileUrl>& activeRoot) {
    return activeRoot && standardizedPath(*activeRoot) == standardizedPath(tessik::FileUrl::fromPath(grant.path));
}

std::vector<SidebarShortcut> SidebarPresenter::shortcuts(const SidebarLocations& locations,
                                                         const std::vector<tessik::Grant>& grants,
                                                         const std::function<bool(const tessik::FileUrl&)>& canOpen) {
    // Realm paths are collected so that a well-known folder granted as a realm is not offered a
    // second time; for example, a grant of the Downloads folder itself hides the Downloads
    // shortcut.
    std::set<std::string> realmPaths;
    for (const tessik::Grant& grant : grants) realmPaths.insert(standardizedPath(tessik::FileUrl::fromPath(grant.path)));
    struct Candidate {
        const char* name;
        // A reference into `locations`, so each candidate is valid only during this call.
        const std::optional<tessik::FileUrl>& location;
        Symbol systemImage;
    };
    const Candidate candidates[] = {
        {"Home", locations.home, Symbol::house},
        {"Desktop", locations.desktop, Symbol::menubarDockRectangle},
        {"Downloads", locations.downloads, Symbol::arrowDownCircle},
        {"Applications", locations.applications, Symbol::squareGrid2x2},
    };
    std::vector<SidebarShortcut> shortcuts;
    for (const Candidate& candidate : candidates) {
        // Skipped when the location is absent, when no canOpen was supplied, or when the folder is
        // not covered by a grant or did not open at the last look.
        if (!candidate.location || !canOpen || !canOpen(*candidate.location)) continue;
        if (realmPaths.count(standardizedPath(*candidate.location))) continue;
        // The fixed Latin-1 name serves as both id and label; the four names differ, so the ids
        // stay unique.
        const QString name = QString::fromLatin1(candidate.name);
        shortcuts.push_back({name, name, *candidate.location, candidate.systemImage});
    }
    return shortcuts;
}

SidebarState SidebarPresenter::present(const SidebarInput& input) {
    SidebarState state;
    state.headerTitle = QStringLiteral("VARNETH");
    state.headerSubtitle = QStringLiteral("Local storage patrol");
    state.headerAccessibleName = QStringLiteral("Back to your Territories");
    state.realmsTitle = QStringLiteral("Realms");
    state.disconnectedText = QStringLiteral("\u26A0\uFE0E Disconnected");
    state.regrantTitle = QStringLiteral("Grant again\u2026");
    state.removeActionTitle = QStringLiteral("Remove Realm\u2026");
    state.grantAnotherTitle = QStringLiteral("Grant another realm\u2026");
    state.grantAnotherSymbol = Symbol::folderBadgePlus;
    state.patrolAllTitle = QStringLiteral("Patrol all realms");
    state.patrolAllSymbol = Symbol::figureHiking;
    // With no realm there is nothing to patrol, and no run to report.
    state.patrolAllEnabled = !input.isPatrolling && !input.grants.empty();

    state.realms.reserve(input.grants.size());
    for (const tessik::Grant& grant : input.grants) {
        SidebarRealmRow row;
        row.grant = grant;
        row.name = displayName(grant.path);
        // Without an identity callback, the shield derived from the path stands in for the user's.
        row.identity = input.identity ? input.identity(grant.path) : tessik::RealmIdentity::derived(grant.path);
        row.tint = row.identity.primary;
        // A missing canOpen makes every row disconnected, so each button is disabled and shows
        // "Grant again…".
        row.connected = input.canOpen && input.canOpen(tessik::FileUrl::fromPath(grant.path));
        row.active = isActive(grant, input.activeRoot);
        state.realms.push_back(std::move(row));
    }
    state.shortcuts = shortcuts(input.locations, input.grants, input.canOpen);
    return state;
}

QString SidebarPresenter::removalTitle(const std::optional<tessik::Grant>& pending) {
    if (!pending) return QStringLiteral("Remove realm?");
    return QStringLiteral("Remove ") + displayName(pending->path) + QStringLiteral("?");
}

DialogRequest SidebarPresenter::removalDialog(const std::optional<tessik::Grant>& pending) {
    DialogRequest request;
    request.title = removalTitle(pending);
    request.message = QStringLiteral(
        "The Kobbin stops watching this realm. Nothing here is deleted \u2014 your files stay exactly where they "
        "are. You can grant it again any time.");
    // Without a pending removal the dialog offers only Cancel, so confirming it can never remove
    // anything.
    if (pending) request.buttons.push_back({QStringLiteral("Remove Realm"), DialogRequest::Role::destructive});
    request.buttons.push_back({QStringLiteral("Cancel"), DialogRequest::Role::cancel});
    return request;
}

}  // namespace varneth
