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

// The indices of the nodes whose shown name holds `filterText` (ignoring case;
// an empty text keeps all), in `order`; ties keep listing order, so every order
// is total and the same rows always come out the same way.
std::vector<uint32_t> compute(const ScanNodeList& nodes, SortOrder order, std::string_view filterText);

// The rows of `byName` (every node, in name order) whose shown name holds
// `filterText`, in that order: what compute() gives for the name order,
// without sorting again. A name never changes while its list is shown, so
// the name order of a list is made once, off the owner's thread.
std::vector<uint32_t> filterNamed(std::span<const uint32_t> byName, const ScanNodeList& nodes,
                                  std::string_view filterText);

// Whether a node's displayed size (its total or progress) can move it under `order`.
bool dependsOnSize(SortOrder order);

// `rows` was in `order`; then the sizes of the nodes in `changed` (node
// indices, any order, visible or not) changed. Puts those of them that are in
// `rows` where `order` now places them, leaving the others in their order, so
// that `rows` equals what compute() would give, in time linear in its length.
void reposition(std::vector<uint32_t>& rows, const ScanNodeList& nodes, SortOrder order,
                std::span<const uint32_t> changed);

}  // namespace tessik::VisibleOrder
