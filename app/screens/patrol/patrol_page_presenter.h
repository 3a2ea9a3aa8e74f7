#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "actions/organise_plan.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/action_run.h"
#include "realms/grant.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/region_herald.h"
#include "review/review_finding.h"
#include "snapshots/snapshot_delta.h"
#include "ui/app_palette.h"
#include "ui/kind_symbol.h"
#include "ui/symbol.h"

// What the realm's patrol page shows, as plain values made from the model's
// state and the page's own. The widgets only lay these out.
namespace varneth::PatrolPresenter {

// ---- Shared texts ----

// "0 KB" for no change, "+" and the amount for a gain, U+2212 and the
// magnitude for a loss (the most negative count included).
QString signedBytes(int64_t change);
// en_US "Dec 14, 2026 at 3:15 PM" in the local time zone.
QString patrolDate(tessik::Date date);
// The last path component; "Selected location" without a realm or when it is empty.
QString realmName(const std::optional<tessik::FileUrl>& root);

// ---- Which sections the column shows ----

struct SectionsInput {
    bool hasLatestSnapshot = false;
    bool hasPreviousSnapshot = false;
    bool isLoadingHistory = false;
};

struct Sections {
    bool firstMapIntro = false;
    bool metricsRow = false;
    // Heavy items and findings; with either the first-patrol callout or what changed.
    bool evidence = false;
    bool firstPatrolCallout = false;
    bool whatChanged = false;
};

Sections sections(const SectionsInput& input);

// The grant whose standardised path is exactly the active realm's; nothing otherwise.
std::optional<tessik::Grant> activeRealmGrant(const std::optional<tessik::FileUrl>& activeRoot,
                                              const std::vector<tessik::Grant>& grants);

// ---- Header ----

struct HeaderInput {
    std::optional<tessik::FileUrl> activeRoot;
    std::optional<tessik::Date> latestCapturedAt;
    bool isPatrolling = false;
    std::optional<tessik::FileUrl> patrollingRoot;
    std::optional<tessik::PatrolProgress> progress;
    bool reviewOnly = true;
};

enum class PatrolControls { patrollingHere, patrollingElsewhere, idle };

struct Header {
    QString eyebrow;
    QString realmName;
    QString lastPatrolled;
    PatrolControls controls = PatrolControls::idle;
    // Patrolling here.
    QString patrollingText;
    std::optional<QString> progressLine;
    QString stopTitle;
    // Patrolling elsewhere.
    QString elsewhereText;
    Symbol elsewhereSymbol{};
    // Both states that show the patrol button.
    QString patrolTitle;
    Symbol patrolSymbol{};
    bool patrolEnabled = true;
    QString patrolHelp;
    // Idle.
    QString organiseTitle;
    Symbol organiseSymbol{};
    bool organiseEnabled = false;
    QString organiseHelp;
    bool enableTrashLinkShown = false;
    QString enableTrashTitle;
    QString shieldAccessibleName;
};

Header header(const HeaderInput& input);

// ---- Status banners ----

enum class BannerKind { coverage, error, ruleFiling, lastAction };
enum class BannerAction { none, applyRuleFiling, undoTrash, undoStash, undoOrganise };

struct Banner {
    BannerKind kind = BannerKind::coverage;
    QString message;
    PaletteColor color = PaletteColor::blue;
    Symbol symbol{};
    QString actionLabel;  // shown only with an action
    BannerAction action = BannerAction::none;
};

struct BannersInput {
    bool hasLatestSnapshot = false;
    int64_t issueCount = 0;
    bool isComplete = true;
    std::optional<QString> errorMessage;
    std::optional<tessik::OrganisePlan> pendingRuleFilingPlan;
    std::optional<QString> lastActionMessage;
    // The run the message reports: its banner offers that run's undo while
    // the run's record is held, and no other.
    ActionRun lastActionRun = ActionRun::none;
    bool hasTrashOperation = false;
    bool hasStashOperation = false;
    bool hasOrganiseOperation = false;
    // The folder a put-back would change, named only when it is not the realm
    // whose page this is: the button then says where it acts.
    std::optional<QString> stashFolderElsewhere;
    std::optional<QString> organiseFolderElsewhere;
};

// In the page's order: coverage, error, rule filing, last action.
std::vector<Banner> banners(const BannersInput& input);

// ---- Introduction and metrics ----

struct FirstMapIntro {
    QString title;
    QString body;
    QString note;
    Symbol noteSymbol{};
};
FirstMapIntro firstMapIntro();

struct MetricTile {
    QString eyebrow;
    QString value;
    QString detail;
    PaletteColor color = PaletteColor::fern;
    bool isLoading = false;
};

struct MetricsInput {
    bool isLoadingHistory = false;
    bool hasPreviousSnapshot = false;
    // The realm's total less what was moved to the Trash since the patrol.
    int64_t mappedBytes = 0;
    int64_t netTopLevelByteChange = 0;
    size_t findingCount = 0;
    // The two byte figures of the snapshot are still being counted and none
    // are known yet: they show blank, never as loading.
    bool isCountingFigures = false;
};

// MAPPED, SINCE LAST PATROL, TO REVIEW.
std::vector<MetricTile> metrics(const MetricsInput& input);

// The realm's total less what was moved to the Trash since, never below 0.
int64_t remainingBytes(int64_t total, const std::unordered_map<std::string, int64_t>& removed);

// ---- Heavy items ----

using varneth::kindSymbol;
QString changeLine(const tessik::HeavyItem& item, bool isBaseline);

struct HeavyRow {
    std::string relativePath;
    QString path;
    QString changeLine;
    QString size;
    Symbol symbol{};
    bool divider = true;
};

struct HeavyItemsInput {
    const std::vector<tessik::HeavyItem>* items = nullptr;
    const std::unordered_map<std::string, int64_t>* removed = nullptr;
    bool hasPreviousSnapshot = false;
    // The realm's total less what went to the Trash; nothing while it is counted.
    std::optional<int64_t> remainingBytes;
    bool expanded = false;
};

struct HeavyItems {
    QString title;
    QString subtitle;
    std::vector<HeavyRow> rows;
    std::optional<QString> showAllTitle;
    QString revealTitle;
};

HeavyItems heavyItems(const HeavyItemsInput& input);

// ---- First-patrol callout and trust bar ----

struct TrustBar {
    QString label;
    Symbol symbol{};
    PaletteColor color = PaletteColor::fernDark;
    QString buttonTitle;
    // True: the button asks before turning Trash actions on. False: it
    // returns to Review Only at once.
    bool buttonAsksToEnable = true;
};
TrustBar trustBar(bool reviewOnly);

struct CalloutInput {
    const std::vector<tessik::ReviewFinding>* findings = nullptr;
    bool hasLatestSnapshot = false;
    int64_t issueCount = 0;
    bool isComplete = true;
    bool reviewOnly = true;
};

struct FirstPatrolCallout {
    QString title;
    QString summary;
    QString baselineNote;
    Symbol baselineSymbol{};
    TrustBar trust;
};
FirstPatrolCallout firstPatrolCallout(const CalloutInput& input);

// ---- What changed ----

Symbol changeSymbol(tessik::SnapshotDelta::Change change);

struct ChangeRow {
    QString path;
    Symbol symbol{};
    PaletteColor color = PaletteColor::red;
    QString size;
    bool divider = true;
};

struct Announcement {
    QString text;
    Symbol symbol{};
};

struct WhatChanged {
    QString title;
    std::vector<Announcement> announcements;
    std::optional<QString> emptyText;
    std::vector<ChangeRow> rows;
};

WhatChanged whatChanged(const std::vector<tessik::DiscoveredRegion>& regions,
                        const std::vector<tessik::SnapshotDelta>& visibleDeltas);

}  // namespace varneth::PatrolPresenter
