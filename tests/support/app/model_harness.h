#pragma once

#include <memory>
#include <string>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/services.h"
#include "support/app/fake_platform.h"
#include "support/temp_dir.h"

namespace varneth::test {

// A model over real stores in a temporary folder, with every platform seam
// faked: the model's jobs and the browse session's listings wait in two
// manual executors until the test runs them.
class ModelHarness {
public:
    ModelHarness();
    ~ModelHarness();

    // Services with the grant, snapshot and identity stores under supportPath().
    varneth::Services services();
    // Builds the model (once) from services() unless other services are given,
    // and lets its first look at the folders end.
    varneth::AppModel& model();
    varneth::AppModel& makeModel(varneth::Services services);
    void destroyModel();

    // Runs the model's jobs and the events they post until nothing is left.
    void settle();
    // The model takes the grant store's list as its grant operations leave
    // it, and looks at the folders; everything waiting is settled.
    void publishGrants();

    std::string supportPath() const { return dir.path() + "/support"; }
    tessik::FileUrl supportURL() const { return tessik::FileUrl::fromPath(supportPath(), true); }
    // A folder below the temporary folder, created.
    tessik::FileUrl makeRealm(const std::string& name) const;

    tessik::test::TempDir dir;
    FakePlatform fakes;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<ManualExecutor> sessionExecutor = std::make_shared<ManualExecutor>();
    // Set before the model is built: its realm watchers (the real inotify ones,
    // say) instead of the recording fakes in `fakes`.
    std::shared_ptr<varneth::RealmWatcherFactory> watchers;
    // Set before the model is built: where its looks at the granted folders
    // run (real threads, say) instead of fakes.looks.
    std::shared_ptr<varneth::Executor> looks;
    // Set before the model is built: the model's executor, which the browse
    // session shares as in production (real threads, say), instead of the
    // manual ones; settle() then runs only the looks.
    std::shared_ptr<varneth::Executor> executor;

private:
    std::unique_ptr<varneth::AppModel> model_;
};

}  // namespace varneth::test
