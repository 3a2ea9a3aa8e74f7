#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scan/scan_node_list.h"
#include "scan/sort_order.h"

namespace tessik::VisibleOrder {

// Nodes of at least this size come first under the old-and-forgotten order.
inline constexpr int64_t largeNodeBytes = 100 * 1'048'576;

// Buffers kept between sorts by a caller that sorts the same large list
// again and again: fresh memory for 100,000 rows costs more in page faults
// than the sort itself. `spare` may hold a vector of rows no longer needed.
struct Scratch {
    std::vector<uint64_t> keys, keysOut;
    std::vector<uint32_t> rowsOut;
    std::vector<uint32_t> spare;
    std::vector<char> flags;
};

// The indices of the nodes whose shown name holds `filterText` (ignoring case;
// an empty text keeps all), in `order`; ties keep listing order, so every order
// is total and the same rows always come out the same way. `sizes` holds each
// node's displayed size, kept beside the nodes so that a size order reads one
// small array instead of every node.
std::vector<uint32_t> compute(const ScanNodeList& nodes, std::span<const int64_t> sizes, SortOrder order,
                              std::string_view filterText, Scratch* scratch = nullptr);

// Sorts `rows` (indices into `sizes`) by size, largest first when
// `descending`; rows of equal size keep their order in `rows`. Linear in the
// number of rows: a 100,000-row folder is sorted well within one frame.
void sortBySize(std::vector<uint32_t>& rows, std::span<const int64_t> sizes, bool descending,
                Scratch* scratch = nullptr);

// The rows of `byName` (every node, in name order) whose shown name holds
// `filterText`, in that order: what compute() gives for the name order,
// without sorting again. A name never changes while its list is shown, so
// the name order of a list is made once, off the owner's thread.
std::vector<uint32_t> filterNamed(std::span<const uint32_t> byName, const ScanNodeList& nodes,
                                  std::string_view filterText, Scratch* scratch = nullptr);

// Whether a node's displayed size (its total or progress) can move it under `order`.
bool dependsOnSize(SortOrder order);

// `rows` was in `order`; then the sizes of the nodes in `changed` (node
// indices, any order, visible or not) changed. Puts those of them that are in
// `rows` where `order` now places them, leaving the others in their order, so
// that `rows` equals what compute() would give, in time linear in its length.
// Returns whether any row moved.
bool reposition(std::vector<uint32_t>& rows, const ScanNodeList& nodes, std::span<const int64_t> sizes,
                SortOrder order, std::span<const uint32_t> changed, Scratch* scratch = nullptr);

}  // namespace tessik::VisibleOrder
