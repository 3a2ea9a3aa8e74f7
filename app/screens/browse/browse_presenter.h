#pragma once

#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "scan/file_kind.h"
#include "scan/scan_session.h"
#include "scan/sort_order.h"

namespace varneth {

// The path strip above the browse table.
struct CrumbItem {
    QString title;
    tessik::FileUrl url;
    bool semibold = false;
    bool realmColoured = false;  // the root's title takes the realm colour
    bool enabled = true;         // every crumb but the shown folder
    bool chevronAfter = false;
};
struct BreadcrumbState {
    // Shown alone when there is no trail.
    std::optional<QString> placeholder;
    std::vector<CrumbItem> crumbs;
};

// The line under the table and the values the rows are drawn against.
struct BrowseTotals {
    int64_t itemCount = 0;
    int64_t scannedBytes = 0;
    int64_t restrictedCount = 0;
    QString footer;
};

// The browse table's columns, in order.
enum class BrowseColumn { name, size, kind, lastOpened };
inline constexpr int kBrowseColumnCount = 4;

// Texts and decisions of the breadcrumb bar and the browse table, from the
// session and the model's values alone.
namespace BrowsePresenter {

BreadcrumbState breadcrumbs(const std::optional<tessik::FileUrl>& root,
                            const std::optional<tessik::FileUrl>& current);

QString columnTitle(BrowseColumn column);
QString kindLabel(tessik::FileKind kind);
// A medium date without the time in the current locale, or "Not available".
QString lastOpenedText(const std::optional<tessik::Date>& date);
QString sizeText(int64_t bytes);

// Footer counts over every row of the folder, whatever the filter shows.
BrowseTotals totals(std::span<const tessik::ScanNode> nodes);
// The footer for counts already summed.
BrowseTotals totals(int64_t itemCount, int64_t scannedBytes, int64_t restrictedCount);
// The greatest size among the visible rows, at least 1.
int64_t largestVisibleSize(const tessik::ScanSession& session);
// How much of its bar a row fills, 0 to 1.
double barFraction(int64_t size, int64_t largest);

// The order a header click asks for: Name sorts by name whichever way its
// indicator points, Size follows the indicator, the other columns nothing.
std::optional<tessik::SortOrder> sortOrderFor(BrowseColumn column, bool ascending);
// Where the header shows `order`: Size either way, Name ascending; the
// old-and-forgotten order belongs to no column, so none.
struct SortIndicator {
    BrowseColumn column;
    bool ascending;
};
std::optional<SortIndicator> indicatorFor(tessik::SortOrder order);
// The row menu's "Sort By" and its title for each order.
QString sortMenuTitle();
QString sortTitle(tessik::SortOrder order);

// The folder to open for these selected rows: exactly one row, a folder whose
// name can be shown exactly (a name with replaced bytes leads nowhere).
std::optional<tessik::FileUrl> folderToOpen(std::span<const tessik::ScanNode* const> selected);
// The items a context menu may reveal: the rows' items whose names can be
// shown exactly, in the rows' order. The menu offers nothing when empty.
std::vector<tessik::FileUrl> revealable(std::span<const tessik::ScanNode* const> selected);
QString revealTitle();

// What the table shows instead of rows when the folder could not be listed.
std::optional<QString> unreadableNotice(const tessik::ScanSession& session);

}  // namespace BrowsePresenter

}  // namespace varneth
