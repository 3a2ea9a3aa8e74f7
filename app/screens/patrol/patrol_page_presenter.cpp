/*
 * Turns plain input structs into the texts, symbols, colours and flags the patrol page lays out,
 * with no state kept between calls. `sections` decides which cards the column shows, and `header`
 * settles on one of three control states. `banners` builds the status banners in a fixed order,
 * while `metrics`, `heavyItems`, `firstPatrolCallout` and `whatChanged` fill each card's rows.
 * Byte amounts go through the shared `bytes` and `signedBytes` helpers, so every card writes sizes
 * the same way. Only `patrolDate` reads anything beyond its arguments: the system time zone.
 */
#include "screens/patrol/patrol_page_presenter.h"

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "foundation/byte_format.h"
#include "foundation/saturating.h"
#include "review/patrol_copy.h"
#include "screens/common/patrol_progress_text.h"
#include "model/counted_text.h"

namespace varneth::PatrolPresenter {

namespace {

// All byte formatting is delegated to tessik's formatter; the std::string it returns is read as
// UTF-8 by `QString::fromStdString`.
QString bytes(int64_t count) { return QString::fromStdString(tessik::ByteFormat::string(count)); }

QString text(const std::string& s) { return QString::fromStdString(s); }

// The change is current minus previous, taken through tessik's saturating subtraction rather than
// a plain minus, which could overflow int64 for counts far apart.
int64_t byteChange(const tessik::SnapshotDelta& delta) {
    return tessik::saturatingSubtract(delta.currentBytes, delta.previousBytes);
}

}  // namespace

// Zero returns early, so it never gets a sign. For a loss such as -2048, the formatter's output
// starts with an ASCII '-'. That '-' is removed and U+2212 is put in its place. A gain gets a '+'
// in front of the formatter's text.
QString signedBytes(int64_t change) {
    if (change == 0) return QStringLiteral("0 KB");
    // The formatter writes the magnitude of any count, the most negative one
    // included, after an ASCII "-"; the screens show the true minus sign.
    QString formatted = bytes(change);
    if (change > 0) return QStringLiteral("+") + formatted;
    // Output without a leading '-' is kept whole, so nothing but the sign character is ever
    // removed.
    if (formatted.startsWith(QLatin1Char('-'))) formatted.remove(0, 1);
    return QStringLiteral("\u2212") + formatted;
}

// `unixTime()` is scaled from seconds to milliseconds, and the cast drops any fraction of a
// millisecond. The en_US locale keeps month names and AM/PM the same whatever the system locale,
// while the clock time itself is local.
QString patrolDate(tessik::Date date) {
    const auto msecs = static_cast<qint64>(date.unixTime() * 1000.0);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::systemTimeZone());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

// Two cases fall back to the same label: no realm at all, and a root whose last path component is
// empty.
QString realmName(const std::optional<tessik::FileUrl>& root) {
    if (!root) return QStringLiteral("Selected location");
    const std::string name = root->lastPathComponent();
    if (name.empty()) return QStringLiteral("Selected location");
    return text(name);
}

// Traced cases: with no latest snapshot and not loading, only the introduction shows. While
// history loads, only the metrics row shows (its tiles load) and no evidence. A latest snapshot
// without a previous one gives metrics, evidence and the callout; with a previous one, metrics,
// evidence and what changed. The callout and what changed never show together.
Sections sections(const SectionsInput& input) {
    Sections s;
    s.firstMapIntro = !input.hasLatestSnapshot && !input.isLoadingHistory;
    s.metricsRow = !s.firstMapIntro;
    s.evidence = s.metricsRow && !input.isLoadingHistory;
    s.firstPatrolCallout = s.evidence && !input.hasPreviousSnapshot;
    s.whatChanged = s.evidence && input.hasPreviousSnapshot;
    return s;
}

// Both sides are standardised before an exact path comparison. When several grants match, the
// first in vector order is returned as a copy.
std::optional<tessik::Grant> activeRealmGrant(const std::optional<tessik::FileUrl>& activeRoot,
                                              const std::vector<tessik::Grant>& grants) {
    if (!activeRoot) return std::nullopt;
    const std::string active = activeRoot->standardized().path();
    for (const auto& grant : grants)
        if (tessik::FileUrl::fromPath(grant.path).standardized().path() == active) return grant;
    return std::nullopt;
}

// The eyebrow, name, last-patrolled line, shield name and patrol title are set before branching,
// so all three control states carry them. The title reads "Patrol again" once a capture date
// exists.
Header header(const HeaderInput& input) {
    Header h;
    h.eyebrow = QStringLiteral("THE REALM OF");
    h.realmName = realmName(input.activeRoot);
    h.lastPatrolled = input.latestCapturedAt
                          ? QStringLiteral("Last patrolled ") + patrolDate(*input.latestCapturedAt)
                          : QStringLiteral("No baseline yet");
    h.shieldAccessibleName = QStringLiteral("Customise this realm's shield");
    h.patrolTitle = input.latestCapturedAt ? QStringLiteral("Patrol again") : QStringLiteral("Map this realm");
    h.patrolSymbol = Symbol::figureHiking;

    // The same folder with or without its directory mark is this realm's patrol.
    const bool sameRealm = input.patrollingRoot && input.activeRoot
                               ? input.patrollingRoot->samePath(*input.activeRoot)
                               : !input.patrollingRoot && !input.activeRoot;
    // The progress line stays empty until progress is reported.
    if (input.isPatrolling && sameRealm) {
        h.controls = PatrolControls::patrollingHere;
        h.patrollingText = QStringLiteral("Patrolling\u2026");
        if (input.progress) h.progressLine = statusLine(*input.progress);
        h.stopTitle = QStringLiteral("Stop patrol");
        return h;
    }
    // This state needs a named patrolling root. If a patrol runs with no root while this page has
    // one, sameRealm is false and the header falls through to idle. The path count shows 0 until
    // progress arrives. The patrol button is disabled with help text naming the other realm.
    if (input.isPatrolling && input.patrollingRoot) {
        h.controls = PatrolControls::patrollingElsewhere;
        const QString other = text(input.patrollingRoot->lastPathComponent());
        const qlonglong count = input.progress ? static_cast<qlonglong>(input.progress->pathsScanned) : 0;
        h.elsewhereText = QStringLiteral("The Kobbin is off patrolling ") + other + QStringLiteral(" \u2014 ") +
                          QLocale().toString(count) + QStringLiteral(" paths so far.");
        h.elsewhereSymbol = Symbol::figureHiking;
        h.patrolEnabled = false;
        h.patrolHelp = QStringLiteral("One patrol at a time \u2014 the Kobbin finishes ") + other + QStringLiteral(" first.");
        return h;
    }
    // Under Review Only the organise button is disabled and the Enable Trash link shows; with
    // Trash actions on, it is the other way round.
    h.controls = PatrolControls::idle;
    h.organiseTitle = QStringLiteral("Organise this realm");
    h.organiseSymbol = Symbol::tray2Fill;
    h.organiseEnabled = !input.reviewOnly;
    h.organiseHelp =
        input.reviewOnly
            ? QStringLiteral("Gathers loose files in this realm into folders by kind. Needs Trash actions enabled "
                             "first \u2014 it's a bulk move, so it gets the same trust bar.")
            : QStringLiteral("Gathers loose files in this realm into folders by kind. Nothing is deleted, and one "
                             "click puts it all back.");
    h.enableTrashLinkShown = input.reviewOnly;
    h.enableTrashTitle = QStringLiteral("Enable Trash actions\u2026");
    return h;
}

namespace {

// Names the folder only when the put-back acts outside this page's realm.
QString putBackLabel(const std::optional<QString>& elsewhere) {
    if (!elsewhere) return QStringLiteral("Put everything back");
    return QStringLiteral("Put everything back in ") + *elsewhere;
}

}  // namespace

// Each banner is decided on its own, so any mix of the four can show, always in this order. The
// coverage banner needs a latest snapshot and also needs `incompleteNote` to return text. Banners
// without an action still carry an "Undo" label, with `BannerAction::none`.
std::vector<Banner> banners(const BannersInput& input) {
    std::vector<Banner> list;
    if (input.hasLatestSnapshot) {
        if (auto note = tessik::PatrolCopy::incompleteNote(input.issueCount, input.isComplete))
            list.push_back({BannerKind::coverage, text(*note), PaletteColor::yellow,
                            Symbol::eyeTrianglebadgeExclamationmark,
                            QStringLiteral("Undo"), BannerAction::none});
    }
    if (input.errorMessage)
        list.push_back({BannerKind::error, *input.errorMessage, PaletteColor::red,
                        Symbol::exclamationmarkTriangleFill,
                        QStringLiteral("Undo"), BannerAction::none});
    if (input.pendingRuleFilingPlan) {
        // New arrivals are counted across every move of the plan. For example, moves of 2 and 3
        // files give "5 new arrivals".
        size_t files = 0;
        for (const auto& move : input.pendingRuleFilingPlan->moves) files += move.files.size();
        list.push_back({BannerKind::ruleFiling,
                        QStringLiteral("The Kobbin can file ") +
                            countedText(int64_t(files), QStringLiteral("new arrival"), QStringLiteral("new arrivals")) +
                            QStringLiteral(" under your rules."),
                        PaletteColor::fernDark, Symbol::scrollFill,
                        QStringLiteral("File them"), BannerAction::applyRuleFiling});
    }
    // Undo is offered only when the reported run matches a held operation record of the same kind.
    // A trash undo keeps the "Undo" label. Stash and organise switch to a put-back label.
    if (input.lastActionMessage) {
        Banner last{BannerKind::lastAction, *input.lastActionMessage, PaletteColor::blue,
                    Symbol::checkmarkCircleFill,
                    QStringLiteral("Undo"), BannerAction::none};
        switch (input.lastActionRun) {
        case ActionRun::trash:
            if (input.hasTrashOperation) last.action = BannerAction::undoTrash;
            break;
        case ActionRun::stash:
            if (!input.hasStashOperation) break;
            last.actionLabel = putBackLabel(input.stashFolderElsewhere);
            last.action = BannerAction::undoStash;
            break;
        case ActionRun::organise:
            if (!input.hasOrganiseOperation) break;
            last.actionLabel = putBackLabel(input.organiseFolderElsewhere);
            last.action = BannerAction::undoOrganise;
            break;
        case ActionRun::none:
            break;
        }
        list.push_back(last);
    }
    return list;
}

FirstMapIntro firstMapIntro() {
    return {QStringLiteral("First, Varneth needs a map"),
            QStringLiteral("The first patrol looks for what it can already tell you about \u2014 duplicate downloads, "
                           "installers you're finished with, caches you don't need \u2014 and starts a private "
                           "baseline so next time it can show you what changed."),
            QStringLiteral("Large disks can take a while. An interrupted patrol is discarded, never saved as a "
                           "misleading snapshot."),
            Symbol::infoCircle};
}

// The removed sizes are summed with saturation, and the result is clamped at 0. For example, a
// total of 10 with removals of 4 and 8 gives 10 − 12 = −2, returned as 0.
int64_t remainingBytes(int64_t total, const std::unordered_map<std::string, int64_t>& removed) {
    int64_t gone = 0;
    for (const auto& [path, count] : removed) gone = tessik::saturatingAdd(gone, count);
    return std::max<int64_t>(0, tessik::saturatingSubtract(total, gone));
}

// Loading history overrides counting. While counting, MAPPED has a blank value with its loading
// flag set. SINCE LAST PATROL is blank and loading only when there is a previous snapshot to
// compare; otherwise it reads "Baseline". TO REVIEW waits only on history.
std::vector<MetricTile> metrics(const MetricsInput& input) {
    const bool loading = input.isLoadingHistory;
    // A byte figure not yet counted for a page that knows none shows the
    // loading state, never a zero or a blank that reads as one.
    const bool counting = !loading && input.isCountingFigures;
    const int64_t mapped = input.mappedBytes;
    QString since = QStringLiteral("Baseline");
    if (input.hasPreviousSnapshot) since = counting ? QString() : signedBytes(input.netTopLevelByteChange);
    return {
        {QStringLiteral("MAPPED"), counting ? QString() : bytes(mapped), QStringLiteral("allocated in this realm"),
         PaletteColor::fern, loading || counting},
        {QStringLiteral("SINCE LAST PATROL"), since,
         input.hasPreviousSnapshot ? QStringLiteral("net allocated change") : QStringLiteral("comparison starts next time"),
         PaletteColor::blue, loading || (counting && input.hasPreviousSnapshot)},
        {QStringLiteral("TO REVIEW"), QString::number(static_cast<qulonglong>(input.findingCount)),
         QStringLiteral("evidence-backed findings"), PaletteColor::yellow, loading},
    };
}

// The checks run in order: growth, shrinkage, new (not a baseline, no delta), untouched for 90
// days or more, baseline, no change. A delta of exactly 0 skips the first three. Months are whole
// 30-day blocks, so 100 days reads "3 months". The sign comes from `signedBytes`, giving "grew +…"
// and "shrank −…".
QString changeLine(const tessik::HeavyItem& item, bool isBaseline) {
    if (item.byteDeltaSincePrevious && *item.byteDeltaSincePrevious > 0)
        return QStringLiteral("grew ") + signedBytes(*item.byteDeltaSincePrevious) +
               QStringLiteral(" since last patrol");
    if (item.byteDeltaSincePrevious && *item.byteDeltaSincePrevious < 0)
        return QStringLiteral("shrank ") + signedBytes(*item.byteDeltaSincePrevious) +
               QStringLiteral(" since last patrol");
    // The previous patrol has no size for it: it was not there.
    if (!isBaseline && !item.byteDeltaSincePrevious) return QStringLiteral("new since last patrol");
    if (item.daysUntouched && *item.daysUntouched >= 90)
        return QStringLiteral("untouched for ") + QString::number(*item.daysUntouched / 30) + QStringLiteral(" months");
    if (isBaseline) return QStringLiteral("first look \u2014 no comparison yet");
    return QStringLiteral("no change since last patrol");
}

// A null items list gives no rows, and a null removed map filters nothing. Items are matched to
// removals by relative path. `kept` counts the items before the list is cut. For example, 8 kept
// while collapsed gives 5 rows and "Show all 8". A row's divider is off when its id equals the
// last listed item's id.
HeavyItems heavyItems(const HeavyItemsInput& input) {
    HeavyItems card;
    card.title = QStringLiteral("The big stuff");
    // Until the realm's total is counted the sentence goes without it.
    card.subtitle = QStringLiteral("Findings need evidence to make this list. These are just your ") +
                    (input.remainingBytes ? bytes(*input.remainingBytes) + QLatin1Char(' ') : QString()) +
                    QStringLiteral("biggest items, and what's changed about them since the last patrol.");
    card.revealTitle = QStringLiteral("Reveal");
    std::vector<const tessik::HeavyItem*> listed;
    if (input.items)
        for (const auto& item : *input.items)
            if (!input.removed || !input.removed->count(item.relativePath)) listed.push_back(&item);
    const size_t kept = listed.size();
    if (!input.expanded && listed.size() > 5) listed.resize(5);
    for (const tessik::HeavyItem* item : listed) {
        HeavyRow row;
        row.relativePath = item->relativePath;
        row.path = text(item->relativePath);
        row.changeLine = changeLine(*item, !input.hasPreviousSnapshot);
        row.size = bytes(item->allocatedSize);
        row.symbol = kindSymbol(item->kind);
        row.divider = item->id != listed.back()->id;
        card.rows.push_back(std::move(row));
    }
    if (!input.expanded && kept >= 6) card.showAllTitle = QStringLiteral("Show all ") + QString::number(kept);
    return card;
}

// Each state's button leads to the other state. Only the Review Only button asks first.
TrustBar trustBar(bool reviewOnly) {
    if (reviewOnly)
        return {QStringLiteral("Review Only is on"), Symbol::lockShieldFill,
                PaletteColor::fernDark, QStringLiteral("Enable Trash actions\u2026"), true};
    return {QStringLiteral("Trash actions enabled"), Symbol::exclamationmarkShieldFill,
            PaletteColor::red, QStringLiteral("Return to Review Only"), false};
}

// The static empty list lets `summary` take a reference when no findings are given. Without a
// latest snapshot, the summary is told 0 issues and a complete patrol.
FirstPatrolCallout firstPatrolCallout(const CalloutInput& input) {
    static const std::vector<tessik::ReviewFinding> none;
    FirstPatrolCallout c;
    c.title = QStringLiteral("First patrol complete.");
    c.summary = text(tessik::PatrolCopy::summary(input.findings ? *input.findings : none,
                                                 input.hasLatestSnapshot ? input.issueCount : 0,
                                                 input.hasLatestSnapshot ? input.isComplete : true));
    c.baselineNote = QStringLiteral("Also: baseline recorded. From now on the Kobbin knows what your territory looks "
                                    "like, so next patrol it can tell you what changed \u2014 not just what's big.");
    c.baselineSymbol = Symbol::mapFill;
    c.trust = trustBar(input.reviewOnly);
    return c;
}

// `removed`, and any value outside the listed cases, falls through to the minus symbol.
Symbol changeSymbol(tessik::SnapshotDelta::Change change) {
    switch (change) {
    case tessik::SnapshotDelta::Change::new_: return Symbol::plusCircleFill;
    case tessik::SnapshotDelta::Change::grown: return Symbol::arrowUpCircleFill;
    case tessik::SnapshotDelta::Change::shrunk: return Symbol::arrowDownCircleFill;
    case tessik::SnapshotDelta::Change::removed: break;
    }
    return Symbol::minusCircleFill;
}

// Region announcements are added even when no delta is visible. With no visible deltas, the card
// gets `emptyText` and no rows. Losses are coloured fern dark; gains and zero changes are red.
// Dividers are dropped for any delta that compares equal to the last one.
WhatChanged whatChanged(const std::vector<tessik::DiscoveredRegion>& regions,
                        const std::vector<tessik::SnapshotDelta>& visibleDeltas) {
    WhatChanged card;
    card.title = QStringLiteral("What changed at the top level");
    for (const auto& region : regions)
        card.announcements.push_back(
            {text(tessik::RegionHerald::announcement(region, tessik::ByteFormat::string(region.allocatedSize))),
             Symbol::flagFill});
    if (visibleDeltas.empty()) {
        card.emptyText = QStringLiteral("No allocated-size changes since the previous patrol.");
        return card;
    }
    for (const auto& delta : visibleDeltas) {
        const int64_t change = byteChange(delta);
        ChangeRow row;
        row.path = text(delta.relativePath);
        row.symbol = changeSymbol(delta.change);
        row.color = change < 0 ? PaletteColor::fernDark : PaletteColor::red;
        row.size = signedBytes(change);
        row.divider = !(delta == visibleDeltas.back());
        card.rows.push_back(std::move(row));
    }
    return card;
}

}  // namespace varneth::PatrolPresenter
