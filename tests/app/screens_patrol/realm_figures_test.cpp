#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "platform/thread_pool_executor.h"
#include "scan/file_kind.h"
#include "screens/patrol/realm_figures.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

// A snapshot large enough that its count takes a while on a worker.
std::shared_ptr<tessik::ScanSnapshot> largeSnapshot(const std::string& root, int folders, int filesPerFolder) {
    std::vector<tessik::SnapshotEntry> entries;
    for (int f = 0; f < folders; ++f) {
        const std::string folder = "folder" + std::to_string(f);
        entries.emplace_back(folder, int64_t(filesPerFolder) * 4096, tessik::OptionalDate(), tessik::FileKind::other,
                             true);
        for (int i = 0; i < filesPerFolder; ++i)
            entries.emplace_back(folder + "/file" + std::to_string(i), 4096, tessik::OptionalDate(),
                                 tessik::FileKind::other, false);
    }
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    snapshot->rootPath = root;
    snapshot->entries = tessik::SnapshotEntries(std::move(entries));
    return snapshot;
}

// Pages come and go while their figures are counted on the real thread pool:
// a count that ends after its figures are gone must not reach them (under
// AddressSanitizer a late one is a use after free), and figures that stay get
// their count.
TEST(RealmFiguresRace, FiguresDestroyedWhileTheirCountRunsOnTheThreadPool) {
    ModelHarness harness;
    Platform platform = harness.fakes.platform();
    auto pool = std::make_shared<ThreadPoolExecutor>();
    platform.executor = pool;
    platform.looks = nullptr;  // the looks run where the rest does
    AppModel model(harness.services(), harness.preferences, platform);
    const tessik::FileUrl realm = harness.makeRealm("Big");
    auto snapshot = largeSnapshot(realm.path(), 40, 2500);
    stage(model).setActiveRootURL(realm);
    stage(model).setLatestSnapshot(snapshot);
    stage(model).setDeltas({{"folder1", tessik::SnapshotDelta::Change::new_, 0, 2500 * 4096}});

    for (int round = 0; round < 40; ++round) {
        auto figures = std::make_unique<RealmFigures>(model);
        figures->recount();
        // Gone once the count has ended and its result is on its way, at once,
        // after a little, or once some results have arrived.
        if (round % 4 == 0) pool->waitForIdle();
        if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
        if (round % 3 == 2) QCoreApplication::processEvents();
        figures.reset();
        QCoreApplication::processEvents();
    }
    pool->waitForIdle();
    drainEvents();

    RealmFigures kept(model);
    ASSERT_TRUE(processEventsUntil([&] { return kept.isKnown(); }, 100000));
    EXPECT_EQ(kept.totalBytes(), int64_t(40) * 2500 * 4096);
    EXPECT_EQ(kept.netTopLevelByteChange(), int64_t(2500) * 4096);
    pool->waitForIdle();
    drainEvents();
}

}  // namespace
}  // namespace varneth::test
