/*
 * Turns scan-session data into the texts, flags and numbers the browse page shows. These are free
 * functions with no shared state apart from the per-thread day-text cache in lastOpenedText. They
 * cover the breadcrumb items built from BreadcrumbTrail, the names and formats for columns, kinds,
 * dates and sizes, the footer totals, and the size-bar fraction relative to the largest visible
 * node. They also map between header columns and session sort orders, filter a selection down to a
 * folder to open or items to reveal, and pick the notice shown for a folder whose listing failed.
 */
#include "screens/browse/browse_presenter.h"

#include <cmath>
#include <ctime>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include "foundation/byte_format.h"
#include "foundation/saturating.h"
#include "scan/breadcrumb_trail.h"
#include "model/counted_text.h"

namespace varneth::BrowsePresenter {

namespace {

QString crumbTitle(const tessik::FileUrl& url) {
    const std::string last = url.lastPathComponent();
    // A root such as "/" has an empty last component, so its full path is used as the title
    // instead.
    return QString::fromStdString(last.empty() ? url.path() : last);
}

// The locale's long date without the weekday and with short month names: the
// medium style Qt does not offer ("Dec 14, 2026" in en_US).
QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The pattern matches exactly four d's (the weekday) plus an optional comma or period and any
    // following spaces: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    // Changing the full month name to the short one turns "MMMM d, yyyy" into "MMM d, yyyy".
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

}  // namespace

BreadcrumbState breadcrumbs(const std::optional<tessik::FileUrl>& root,
                            const std::optional<tessik::FileUrl>& current) {
    BreadcrumbState state;
    const std::vector<tessik::FileUrl> trail = tessik::BreadcrumbTrail::crumbs(root, current);
    if (trail.empty()) {
        state.placeholder = QStringLiteral("No location selected");
        return state;
    }
    for (size_t i = 0; i < trail.size(); ++i) {
        const bool last = i + 1 == trail.size();
        CrumbItem crumb;
        crumb.title = crumbTitle(trail[i]);
        crumb.url = trail[i];
        // With three crumbs (root, a, b), root is semibold and realm-coloured, a is plain and
        // enabled, and b is semibold and disabled with no chevron. A one-crumb trail makes the
        // root all of these at once.
        crumb.semibold = i == 0 || last;
        crumb.realmColoured = i == 0;
        crumb.enabled = !last;
        crumb.chevronAfter = !last;
        state.crumbs.push_back(std::move(crumb));
    }
    return state;
}

QString columnTitle(BrowseColumn column) {
    switch (column) {
        case BrowseColumn::name: return QStringLiteral("Name");
        case BrowseColumn::size: return QStringLiteral("Size");
        case BrowseColumn::kind: return QStringLiteral("Kind");
        case BrowseColumn::lastOpened: return QStringLiteral("Last Opened");
    }
    // This return is reached only for a value outside the enum's named cases.
    return {};
}

QString kindLabel(tessik::FileKind kind) {
    switch (kind) {
        case tessik::FileKind::screenshot: return QStringLiteral("Screenshot");
        case tessik::FileKind::image: return QStringLiteral("Image");
        case tessik::FileKind::video: return QStringLiteral("Video");
        case tessik::FileKind::audio: return QStringLiteral("Audio");
        case tessik::FileKind::pdf: return QStringLiteral("PDF");
        case tessik::FileKind::archive: return QStringLiteral("Archive");
        case tessik::FileKind::installer: return QStringLiteral("Installer");
        case tessik::FileKind::document: return QStringLiteral("Document");
        case tessik::FileKind::application: return QStringLiteral("Application");
        case tessik::FileKind::folder: return QStringLiteral("Folder");
        case tessik::FileKind::other: return QStringLiteral("Other");
    }
    return QStringLiteral("Other");
}

QString lastOpenedText(const std::optional<tessik::Date>& date) {
    if (!date) return QStringLiteral("Not available");
    // Made once: the locale is read on first use and kept, like a shared formatter.
    static const QLocale locale;
    static const QString format = mediumDateFormat(locale);
    // A table paints this for every row it shows: the local day comes from
    // the C library, whose zone is read once (a system time zone per call
    // reads the zone file again), and each day's text is made once.
    const double seconds = std::floor(date->unixTime());
    tm local{};
    const time_t when = time_t(seconds);
    // Keeping the magnitude below 1e15 keeps the cast to time_t in range. NaN fails this
    // comparison too, so it and any localtime_r failure take the slower QDateTime path.
    if (!(std::abs(seconds) < 1e15) || !localtime_r(&when, &local)) {
        const QDateTime moment =
            QDateTime::fromMSecsSinceEpoch(qint64(date->unixTime() * 1000.0), QTimeZone::systemTimeZone());
        return locale.toString(moment.date(), format);
    }
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to build a QDate.
    const QDate day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    thread_local QHash<qint64, QString> texts;
    if (auto found = texts.constFind(day.toJulianDay()); found != texts.constEnd()) return *found;
    // The whole cache is dropped once it passes 4096 days, which bounds its memory without
    // tracking age.
    if (texts.size() > 4096) texts.clear();
    return *texts.insert(day.toJulianDay(), locale.toString(day, format));
}

QString sizeText(int64_t bytes) { return QString::fromStdString(tessik::ByteFormat::string(bytes)); }

BrowseTotals totals(std::span<const tessik::ScanNode> nodes) {
    int64_t bytes = 0;
    int64_t restricted = 0;
    for (const tessik::ScanNode& node : nodes) {
        // Saturating addition clamps at the int64 limit, so very large totals do not wrap around
        // to negative.
        bytes = tessik::saturatingAdd(bytes, node.displaySize());
        if (node.aggregate()) restricted += node.aggregate()->restrictedCount;
    }
    return totals(int64_t(nodes.size()), bytes, restricted);
}

BrowseTotals totals(int64_t itemCount, int64_t scannedBytes, int64_t restrictedCount) {
    BrowseTotals totals{itemCount, scannedBytes, restrictedCount, {}};
    // The item count, the scanned size and the restricted count, joined by middle dots.
    totals.footer = countedText(int64_t(totals.itemCount), QStringLiteral("item"), QStringLiteral("items")) + QStringLiteral(" \u00B7 ") +
                    sizeText(totals.scannedBytes) + QStringLiteral(" scanned \u00B7 ") +
                    QString::number(totals.restrictedCount) + QStringLiteral(" restricted");
    return totals;
}

int64_t largestVisibleSize(const tessik::ScanSession& session) {
    // Starting at 1 means an empty list, or one whose sizes are all zero, still gives a nonzero
    // divisor for barFraction.
    int64_t largest = 1;
    for (size_t row = 0, count = session.visibleCount(); row < count; ++row)
        largest = std::max(largest, session.visibleNode(row).displaySize());
    return largest;
}

double barFraction(int64_t size, int64_t largest) {
    const double fraction = double(size) / double(std::max<int64_t>(largest, 1));
    // This returns 0 for zero, negative or NaN fractions; the cap at 1 covers a size above the
    // given largest. For example, 50 of 200 gives 0.25.
    if (!(fraction > 0)) return 0;
    return std::min(fraction, 1.0);
}

std::optional<tessik::SortOrder> sortOrderFor(BrowseColumn column, bool ascending) {
    switch (column) {
        case BrowseColumn::name: return tessik::SortOrder::name;
        // Only the name and size columns sort; name ignores the direction, and any other column
        // returns nullopt.
        case BrowseColumn::size: return ascending ? tessik::SortOrder::sizeAscending : tessik::SortOrder::sizeDescending;
        default: return std::nullopt;
    }
}

std::optional<SortIndicator> indicatorFor(tessik::SortOrder order) {
    switch (order) {
        case tessik::SortOrder::sizeDescending: return SortIndicator{BrowseColumn::size, false};
        case tessik::SortOrder::sizeAscending: return SortIndicator{BrowseColumn::size, true};
        case tessik::SortOrder::name: return SortIndicator{BrowseColumn::name, true};
        // This order has no header column to mark, so no indicator is shown.
        case tessik::SortOrder::oldForgotten: return std::nullopt;
    }
    return std::nullopt;
}

QString sortMenuTitle() { return QStringLiteral("Sort By"); }

QString sortTitle(tessik::SortOrder order) {
    switch (order) {
        case tessik::SortOrder::sizeDescending: return QStringLiteral("Size, Largest First");
        case tessik::SortOrder::sizeAscending: return QStringLiteral("Size, Smallest First");
        case tessik::SortOrder::oldForgotten: return QStringLiteral("Old and Forgotten");
        case tessik::SortOrder::name: return QStringLiteral("Name");
    }
    return {};
}

std::optional<tessik::FileUrl> folderToOpen(std::span<const tessik::ScanNode* const> selected) {
    // A folder is opened only for exactly one non-null selected node that is a directory with a
    // valid name.
    if (selected.size() != 1 || !selected[0]) return std::nullopt;
    const tessik::ScanNode& node = *selected[0];
    if (!node.entry().isDirectory || !node.hasValidName()) return std::nullopt;
    return node.id();
}

std::vector<tessik::FileUrl> revealable(std::span<const tessik::ScanNode* const> selected) {
    std::vector<tessik::FileUrl> items;
    for (const tessik::ScanNode* node : selected)
        if (node && node->hasValidName()) items.push_back(node->id());
    return items;
}

QString revealTitle() { return QStringLiteral("Show in File Manager"); }

std::optional<QString> unreadableNotice(const tessik::ScanSession& session) {
    // A notice is shown only for a failed listing; a permission-denied error gets the more
    // specific wording.
    if (session.listing() != tessik::ScanSession::Listing::failed) return std::nullopt;
    const auto& error = session.listingError();
    const bool refused = error && error->isPermissionDenied();
    return refused ? QStringLiteral("This folder can\u2019t be read: access to it is not allowed.")
                   : QStringLiteral("This folder can\u2019t be read.");
}

}  // namespace varneth::BrowsePresenter
