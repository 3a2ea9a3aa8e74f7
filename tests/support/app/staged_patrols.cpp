/*
 * Stages through the model's stager a complete previous snapshot and an incomplete latest one of
 * the same realm, matching deltas and one heavy item, so every patrol section has something to
 * show.
 */
#include "support/app/staged_patrols.h"

#include <memory>
#include <vector>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "review/heavy_item.h"
#include "scan/file_kind.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace varneth::test {

void stageTwoPatrolsWithEverySection(AppModel& model, const tessik::FileUrl& realm) {
    const auto snapshot = [&](std::vector<tessik::SnapshotEntry> entries, bool complete) {
        auto s = std::make_shared<tessik::ScanSnapshot>();
        s->rootPath = realm.path();
        s->entries = tessik::SnapshotEntries(entries);
        s->isComplete = complete;
        // An incomplete snapshot gets two empty issues, the two places not read.
        if (!complete) s->issues.resize(2);
        return s;
    };
    using C = tessik::SnapshotDelta::Change;
    const auto folder = [](const char* path, int64_t bytes) {
        return tessik::SnapshotEntry(path, bytes, tessik::OptionalDate(), tessik::FileKind::other, true);
    };
    stage(model).setPreviousSnapshot(snapshot({folder("Trips", 16'300'000'000)}, true));
    stage(model).setLatestSnapshot(snapshot({folder("Trips", 18'400'000'000), folder("Backup", 9'800'000'000)}, false));
    // Old and new sizes match the snapshots: Trips grows from 16.3 to 18.4 GB, and Backup is new,
    // from 0 to 9.8 GB.
    stage(model).setDeltas({{"Trips", C::grown, 16'300'000'000, 18'400'000'000}, {"Backup", C::new_, 0, 9'800'000'000}});
    tessik::HeavyItem item;
    item.id = item.relativePath = "Backup/phone.zip";
    item.allocatedSize = 9'800'000'000;
    item.kind = tessik::FileKind::archive;
    stage(model).setHeavyItems({item});
}

}  // namespace varneth::test
