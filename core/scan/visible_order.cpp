/*
 * Builds the visible row order of the browse table as node indices. compute() keeps the nodes
 * whose shown name holds the filter text and sorts them by size, by name or by the
 * old-and-forgotten key, and filterNamed() filters a name order made beforehand instead of sorting
 * again. reposition() moves only the rows whose sizes changed: it sorts those rows and merges them
 * back among the others. A caller's Scratch lends buffers across calls, and every order settles
 * ties by node index, so equal keys keep listing order.
 */
#include "scan/visible_order.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/text.h"

namespace tessik::VisibleOrder {

namespace {

// The size orders read the sizes array; the index breaks ties, which keeps
// listing order as a stable sort would.
struct SizeLess {
    std::span<const int64_t> sizes;
    bool descending;
    bool operator()(uint32_t a, uint32_t b) const {
        int64_t sa = sizes[a], sb = sizes[b];
        if (sa != sb) return descending ? sa > sb : sa < sb;
        // Equal sizes fall to the lower node index, the order compute() leaves them in, so merge()
        // gives what a full sort would.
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
        // `small` is true below largeNodeBytes and `undated` when no last-opened date exists;
        // `date` is then 0 and never compared.
        return {node.displaySize() < largeNodeBytes, !opened, opened ? opened->timeIntervalSinceReferenceDate() : 0.0,
                i};
    }
    bool operator<(const ForgottenKey& b) const {
        // false sorts before true: a 200 MiB node (small false) against a 5 MiB one (small true)
        // returns b.small, true, so the large node comes first.
        if (small != b.small) return b.small;
        if (undated != b.undated) return b.undated;
        // Reached only when both are dated or both undated; two undated rows go straight to the
        // index.
        if (!undated && date != b.date) return date < b.date;
        return index < b.index;
    }
};

struct ForgottenLess {
    const ScanNodeList& nodes;
    // Makes both keys again on each comparison; merge() sorts only the changed rows with it.
    bool operator()(uint32_t a, uint32_t b) const { return ForgottenKey::of(nodes, a) < ForgottenKey::of(nodes, b); }
};

// Each order sorts small records holding its key, not the large nodes, so that
// a sort of 100,000 rows stays within the cache.
void sortByName(std::vector<uint32_t>& rows, const ScanNodeList& nodes) {
    // The first sixteen bytes of each sort key, as two unsigned numbers,
    // settle most comparisons without leaving the records.
    struct Named {
        uint64_t high, low;
        uint32_t index;
    };
    // Packs eight bytes of the key from `from`, first byte highest, padding with zeros past the
    // end: "ab" gives 0x61, 0x62, then six zero bytes.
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
        // Comparing the two words as unsigned numbers orders the first sixteen bytes as a
        // byte-by-byte comparison would.
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const ScanNode& na = nodes[a.index];
        const ScanNode& nb = nodes[b.index];
        // Only when the sixteen-byte prefixes tie is the full comparison made, and then the index
        // settles what it leaves equal.
        int c = Text::compareWithSortKeys(na.sortKey(), na.displayName(), nb.sortKey(), nb.displayName());
        return c != 0 ? c < 0 : a.index < b.index;
    });
    for (size_t r = 0; r < named.size(); ++r) rows[r] = named[r].index;
}

void sortForgotten(std::vector<uint32_t>& rows, const ScanNodeList& nodes) {
    std::vector<ForgottenKey> keyed;
    keyed.reserve(rows.size());
    // Each key is made once per row, not once per comparison.
    for (uint32_t i : rows) keyed.push_back(ForgottenKey::of(nodes, i));
    std::sort(keyed.begin(), keyed.end());
    for (size_t r = 0; r < keyed.size(); ++r) rows[r] = keyed[r].index;
}

// Whether `rows` changed.
template <class Less>
bool merge(std::vector<uint32_t>& rows, const std::vector<char>& isChanged, Less less, Scratch& scratch) {
    std::vector<uint32_t> moved;
    std::vector<uint32_t>& kept = scratch.rowsOut;
    kept.clear();
    kept.reserve(rows.size());
    // Rows whose size did not change stay in order among themselves, since their keys are the same
    // as before.
    for (uint32_t i : rows) (isChanged[i] ? moved : kept).push_back(i);
    if (moved.empty()) return false;
    // The others are still in order among themselves: their keys did not change.
    std::sort(moved.begin(), moved.end(), less);
    std::vector<uint32_t>& merged = scratch.spare;
    merged.resize(rows.size());
    // `less` is a strict total order, so the merge gives exactly the sequence a full sort of every
    // row would.
    std::merge(kept.begin(), kept.end(), moved.begin(), moved.end(), merged.begin(), less);
    // A changed size may leave every row where it was; the caller then learns that the order
    // stands.
    if (merged == rows) return false;
    // The old row vector goes into scratch.spare, where emptyRows() takes it up again.
    rows.swap(merged);
    return true;
}

// An unsigned key whose order is the size order wanted: the sign bit flipped
// puts negative sizes first, and complementing reverses the order.
uint64_t sizeKey(int64_t size, bool descending) {
    // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFF…FFFF and 0
    // becomes 0x8000…0000.
    const uint64_t key = static_cast<uint64_t>(size) ^ (uint64_t(1) << 63);
    return descending ? ~key : key;
}

}  // namespace

void sortBySize(std::vector<uint32_t>& rows, std::span<const int64_t> sizes, bool descending, Scratch* scratch) {
    const size_t n = rows.size();
    if (n < 2) return;
    Scratch local;
    Scratch& buffers = scratch ? *scratch : local;
    std::vector<uint64_t>& keys = buffers.keys;
    keys.resize(n);
    uint64_t differing = 0;
    for (size_t r = 0; r < n; ++r) {
        keys[r] = sizeKey(sizes[rows[r]], descending);
        // `differing` gathers every bit in which any key differs from the first; a digit with no
        // such bit is the same in every key.
        differing |= keys[r] ^ keys[0];
    }
    // Below 64 rows a stable comparison sort of (key, row) pairs is used instead of the radix
    // passes.
    if (n < 64) {
        std::vector<std::pair<uint64_t, uint32_t>> keyed(n);
        for (size_t r = 0; r < n; ++r) keyed[r] = {keys[r], rows[r]};
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t r = 0; r < n; ++r) rows[r] = keyed[r].second;
        return;
    }
    // A stable radix sort, eleven bits at a time, skipping the digits every
    // key shares (sizes rarely use more than the low five bytes).
    constexpr int digitBits = 11;
    constexpr uint64_t digitMask = (uint64_t(1) << digitBits) - 1;
    std::vector<uint64_t>& keysOut = buffers.keysOut;
    std::vector<uint32_t>& rowsOut = buffers.rowsOut;
    keysOut.resize(n);
    rowsOut.resize(n);
    std::array<uint32_t, size_t(1) << digitBits> start;
    for (int shift = 0; shift < 64; shift += digitBits) {
        if (((differing >> shift) & digitMask) == 0) continue;
        start.fill(0);
        for (size_t r = 0; r < n; ++r) ++start[(keys[r] >> shift) & digitMask];
        uint32_t sum = 0;
        // An exclusive prefix sum turns the counts into start positions: counts {2, 0, 3} become
        // {0, 2, 2}.
        for (uint32_t& slot : start) sum += std::exchange(slot, sum);
        for (size_t r = 0; r < n; ++r) {
            // Rows are scattered in input order, so each pass is stable and the earlier passes'
            // order holds within a digit.
            const uint32_t to = start[(keys[r] >> shift) & digitMask]++;
            keysOut[to] = keys[r];
            rowsOut[to] = rows[r];
        }
        keys.swap(keysOut);
        // After the swaps, `rows` may hold a vector that came from the scratch buffers and the
        // scratch the old one; either way `rows` ends sorted.
        rows.swap(rowsOut);
    }
}

namespace {

std::vector<uint32_t> emptyRows(Scratch* scratch) {
    std::vector<uint32_t> rows;
    // Reuses the capacity of the spare vector, if given, so the row list needs no fresh memory.
    if (scratch) rows = std::move(scratch->spare);
    rows.clear();
    return rows;
}

}  // namespace

std::vector<uint32_t> compute(const ScanNodeList& nodes, std::span<const int64_t> sizes, SortOrder order,
                              std::string_view filterText, Scratch* scratch) {
    std::vector<uint32_t> rows = emptyRows(scratch);
    rows.reserve(nodes.size());
    // Indices are pushed ascending, the listing order that every sort keeps for ties.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (filterText.empty() || Text::localizedCaseInsensitiveContains(nodes[i].displayName(), filterText))
            rows.push_back(static_cast<uint32_t>(i));
    switch (order) {
        case SortOrder::sizeDescending:
        case SortOrder::sizeAscending:
            sortBySize(rows, sizes, order == SortOrder::sizeDescending, scratch);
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
                                  std::string_view filterText, Scratch* scratch) {
    std::vector<uint32_t> rows = emptyRows(scratch);
    if (filterText.empty()) {
        rows.assign(byName.begin(), byName.end());
        return rows;
    }
    // The result keeps byName's order and needs no sort.
    for (uint32_t i : byName)
        if (Text::localizedCaseInsensitiveContains(nodes[i].displayName(), filterText)) rows.push_back(i);
    return rows;
}

// The old-and-forgotten order also depends on size, through the largeNodeBytes threshold.
bool dependsOnSize(SortOrder order) { return order != SortOrder::name; }

bool reposition(std::vector<uint32_t>& rows, const ScanNodeList& nodes, std::span<const int64_t> sizes,
                SortOrder order, std::span<const uint32_t> changed, Scratch* scratch) {
    if (changed.empty() || !dependsOnSize(order)) return false;
    Scratch local;
    Scratch& buffers = scratch ? *scratch : local;
    std::vector<char>& isChanged = buffers.flags;
    // One flag per node; indices in `changed` at or beyond the node count are ignored.
    isChanged.assign(nodes.size(), 0);
    for (uint32_t i : changed)
        if (i < nodes.size()) isChanged[i] = 1;
    if (order == SortOrder::oldForgotten) return merge(rows, isChanged, ForgottenLess{nodes}, buffers);
    return merge(rows, isChanged, SizeLess{sizes, order == SortOrder::sizeDescending}, buffers);
}

}  // namespace tessik::VisibleOrder
