// What-changed rows and totals. STUB: not built yet.

#include "model/app_model.h"

namespace varneth {

std::vector<tessik::SnapshotDelta> AppModel::visibleDeltas() const { return {}; }  // STUB

int64_t AppModel::netTopLevelByteChange() const { return 0; }  // STUB

int64_t AppModel::realmTotalBytes() const { return 0; }  // STUB

std::vector<tessik::SnapshotDelta> AppModel::topLevelDeltas(const std::vector<tessik::SnapshotDelta>&) {
    return {};  // STUB
}

std::vector<size_t> AppModel::topLevelEntries(const tessik::ScanSnapshot&) { return {}; }  // STUB

std::vector<tessik::SnapshotDelta> AppModel::deltasExcludingPaths(const std::vector<tessik::SnapshotDelta>&,
                                                                  const std::vector<std::string>&) {
    return {};  // STUB
}

void AppModel::sortDeltaRows(std::vector<tessik::SnapshotDelta>&) {}  // STUB

}  // namespace varneth
