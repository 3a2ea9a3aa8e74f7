#include "scan/visible_order.h"

#include <algorithm>

#include "foundation/text.h"

namespace tessik::VisibleOrder {

namespace {

// The keys of the orders that sizes move, read from the node each time; the
// index breaks ties, which keeps listing order as a stable sort would.
struct SizeLess {
    const ScanNodeList& nodes;
    bool descending;
    bool operator()(uint32_t a, uint32_t b) const {
        int64_t sa = nodes[a].displaySize(), sb = nodes[b].displaySize();
        if (sa != sb) return descending ? sa > sb : sa < sb;
        return a < b;
    }
};

// Large rows first, then by the date last opened, earliest first, undated last.
struct ForgottenKey {
    bool small;
    bool undated;
    double date;
    uint32_t index;

    static ForgottenKey of(const ScanNodeList& nodes, uint32_t i) {
        const ScanNode& node = nodes[i];
        const auto& opened = node.entry().dateLastOpened;
        return {node.displaySize() < largeNodeBytes, !opened, opened ? opened->timeIntervalSinceReferenceDate() : 0.0,
                i};
    }
    bool operator<(const ForgottenKey& b) const {
        if (small != b.small) return b.small;
        if (undated != b.undated) return b.undated;
        if (!undated && date != b.date) return date < b.date;
        return index < b.index;
    }
};

struct ForgottenLess {
    const ScanNodeList& nodes;
    bool operator()(uint32_t a, uint32_t b) const { return ForgottenKey::of(nodes, a) < ForgottenKey::of(nodes, b); }
};

// Each order sorts small records holding its key, not the large nodes, so that
// a sort of 100,000 rows stays within the cache.
void sortBySize(std::vector<uint32_t>& rows, const ScanNodeList& nodes, bool descending) {
    struct Row {
        int64_t key;
        uint32_t index;
    };
    std::vector<Row> keyed;
    keyed.reserve(rows.size());
    for (uint32_t i : rows) keyed.push_back({nodes[i].displaySize(), i});
    std::sort(keyed.begin(), keyed.end(), [descending](const Row& a, const Row& b) {
        if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
        return a.index < b.index;
    });
    for (size_t r = 0; r < keyed.size(); ++r) rows[r] = keyed[r].index;
}

void sortByName(std::vector<uint32_t>& rows, const ScanNodeList& nodes) {
    // The first sixteen bytes of each sort key, as two unsigned numbers,
    // settle most comparisons without leaving the records.
    struct Named {
        uint64_t high, low;
        uint32_t index;
    };
    auto word = [](std::string_view key, size_t from) {
        uint64_t w = 0;
        for (size_t b = from; b < from + 8; ++b)
            w = (w << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
        return w;
    };
    std::vector<Named> named;
    named.reserve(rows.size());
    for (uint32_t i : rows) {
        const std::string& key = nodes[i].sortKey();
        named.push_back({word(key, 0), word(key, 8), i});
    }
    std::sort(named.begin(), named.end(), [&nodes](const Named& a, const Named& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const ScanNode& na = nodes[a.index];
        const ScanNode& nb = nodes[b.index];
        int c = Text::compareWithSortKeys(na.sortKey(), na.displayName(), nb.sortKey(), nb.displayName());
        return c != 0 ? c < 0 : a.index < b.index;
    });
    for (size_t r = 0; r < named.size(); ++r) rows[r] = named[r].index;
}

void sortForgotten(std::vector<uint32_t>& rows, const ScanNodeList& nodes) {
    std::vector<ForgottenKey> keyed;
    keyed.reserve(rows.size());
    for (uint32_t i : rows) keyed.push_back(ForgottenKey::of(nodes, i));
    std::sort(keyed.begin(), keyed.end());
    for (size_t r = 0; r < keyed.size(); ++r) rows[r] = keyed[r].index;
}

template <class Less>
void merge(std::vector<uint32_t>& rows, const std::vector<char>& isChanged, Less less) {
    std::vector<uint32_t> moved;
    size_t kept = 0;
    for (uint32_t i : rows) {
        if (isChanged[i])
            moved.push_back(i);
        else
            rows[kept++] = i;
    }
    if (moved.empty()) return;
    // The others are still in order among themselves: their keys did not change.
    std::sort(moved.begin(), moved.end(), less);
    std::vector<uint32_t> merged(rows.size());
    std::merge(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(kept), moved.begin(), moved.end(), merged.begin(),
               less);
    rows = std::move(merged);
}

}  // namespace

std::vector<uint32_t> compute(const ScanNodeList& nodes, SortOrder order, std::string_view filterText) {
    std::vector<uint32_t> rows;
    rows.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        if (filterText.empty() || Text::localizedCaseInsensitiveContains(nodes[i].displayName(), filterText))
            rows.push_back(static_cast<uint32_t>(i));
    switch (order) {
        case SortOrder::sizeDescending:
        case SortOrder::sizeAscending:
            sortBySize(rows, nodes, order == SortOrder::sizeDescending);
            break;
        case SortOrder::name:
            sortByName(rows, nodes);
            break;
        case SortOrder::oldForgotten:
            sortForgotten(rows, nodes);
            break;
    }
    return rows;
}

std::vector<uint32_t> filterNamed(std::span<const uint32_t> byName, const ScanNodeList& nodes,
                                  std::string_view filterText) {
    if (filterText.empty()) return {byName.begin(), byName.end()};
    std::vector<uint32_t> rows;
    for (uint32_t i : byName)
        if (Text::localizedCaseInsensitiveContains(nodes[i].displayName(), filterText)) rows.push_back(i);
    return rows;
}

bool dependsOnSize(SortOrder order) { return order != SortOrder::name; }

void reposition(std::vector<uint32_t>& rows, const ScanNodeList& nodes, SortOrder order,
                std::span<const uint32_t> changed) {
    if (changed.empty() || !dependsOnSize(order)) return;
    std::vector<char> isChanged(nodes.size(), 0);
    for (uint32_t i : changed)
        if (i < nodes.size()) isChanged[i] = 1;
    if (order == SortOrder::oldForgotten)
        merge(rows, isChanged, ForgottenLess{nodes});
    else
        merge(rows, isChanged, SizeLess{nodes, order == SortOrder::sizeDescending});
}

}  // namespace tessik::VisibleOrder
