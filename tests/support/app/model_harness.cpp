/*
 * Builds the model over real grant, snapshot and identity stores in the temporary folder, with
 * fakes for the rest, then drives its queued work. model() builds lazily, makeModel() swaps in any
 * watchers, looks or executor set beforehand and settles the first look at the folders, and
 * publishGrants() pushes the grant store's list into the model and settles again.
 */
#include "support/app/model_harness.h"

#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/services.h"
#include "realms/grant_store.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"
#include "scan/scan_session.h"
#include "snapshots/snapshot_store.h"
#include "support/app/event_loop.h"

namespace varneth::test {

ModelHarness::ModelHarness() = default;

// Destroying the model and draining its deferred deletes happens while the fakes and the temporary
// folder still exist.
ModelHarness::~ModelHarness() { destroyModel(); }

varneth::Services ModelHarness::services() {
    varneth::Services services;
    services.grantStore = std::make_shared<tessik::GrantStore>(supportURL().appending("grants.json"));
    // Listings run on the model's executor when one is set, otherwise on sessionExecutor, which
    // settle() never runs.
    services.session = std::make_shared<tessik::ScanSession>(
        std::make_shared<tessik::ScanEngine>(&tessik::MetadataReader::entries),
        executor ? std::shared_ptr<tessik::WorkExecutor>(executor) : sessionExecutor,
        fakes.platform().mainQueue);
    services.snapshotStore = std::make_shared<tessik::SnapshotStore>(supportURL().appending("snapshots.json"));
    services.realmIdentityStore.emplace(supportURL());
    return services;
}

varneth::AppModel& ModelHarness::model() {
    if (!model_) makeModel(services());
    return *model_;
}

varneth::AppModel& ModelHarness::makeModel(varneth::Services services) {
    varneth::Platform platform = fakes.platform();
    if (watchers) platform.watchers = watchers;
    if (looks) platform.looks = looks;
    if (executor) platform.executor = executor;
    model_ = std::make_unique<varneth::AppModel>(std::move(services), preferences, std::move(platform));
    // The first look at the realms' folders has ended, as it has by the time
    // a person can do anything.
    settle();
    return *model_;
}

void ModelHarness::destroyModel() {
    model_.reset();
    drainEvents();
}

void ModelHarness::settle() {
    // At most 100 rounds; a round in which neither executor ran anything ends the loop only when
    // the events drained after it posted no new jobs.
    for (int round = 0; round < 100; ++round) {
        drainEvents();
        if (fakes.executor->runAll() + fakes.looks->runAll() == 0) {
            drainEvents();
            if (fakes.executor->pendingCount() + fakes.looks->pendingCount() == 0) return;
        }
    }
}

void ModelHarness::publishGrants() {
    varneth::AppModel& m = model();
    varneth::stage(m).setGrants(varneth::stage(m).grantStore()->grants());
    m.grantFlow().lookAtFolders();
    settle();
}

tessik::FileUrl ModelHarness::makeRealm(const std::string& name) const {
    return tessik::FileUrl::fromPath(dir.makeDir(name));
}

}  // namespace varneth::test
