// What a realm's grant feeds, through the model's own paths: "Grant again…"
// renews the active realm, Browse and the realm's watcher; a realm whose
// folder is not the granted one lists nothing when it is selected; a renewal
// that could not be saved is said.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>

#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"
#include "foundation/unique_fd.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/realm_reachability.h"
#include "platform/folder_bookmark.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"
#include "review/patrol_cadence.h"
#include "review/review_finding.h"
#include "scan/scan_session.h"
#include "support/folder_swap.h"

namespace varneth::test {
namespace {

using tessik::test::RootSwap;

class AppModelRenewedGrant : public FileActionTest {
protected:
    tessik::ReviewFinding finding(const std::string& relative) {
        tessik::ReviewFinding made;
        made.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        made.url = url(relative);
        made.id = std::string(made.reason.rawValue()) + ":" + made.url.lastPathComponent();
        made.allocatedSize = 20480;
        return made;
    }

    // Moves the finding to the Trash through the model, as its row's button does.
    void trash(const tessik::ReviewFinding& item) {
        model().fileActions().setReviewOnlyMode(false);
        stage(model()).setFindings({item});
        model().fileActions().moveToTrash(item, *tessik::TrashService::identity(item.url));
        harness.settle();
    }

    tessik::Grant grantOf(const std::string& relative) {
        const std::string wanted = url(relative, true).standardized().path();
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == wanted) return grant;
        ADD_FAILURE() << "no grant of " << wanted;
        return {};
    }

    // The running watcher of the folder at `relative`, if any.
    std::shared_ptr<FakeRealmWatcherFactory::Record> runningWatcher(const std::string& relative) {
        const std::string wanted = url(relative, true).standardized().path();
        for (const auto& record : harness.fakes.watchers->watchers())
            if (record->running && !record->destroyed &&
                tessik::FileUrl::fromPath(record->path, true).standardized().path() == wanted)
                return record;
        return nullptr;
    }

    std::optional<tessik::platform::GrantedIdentity> identityNow(const std::string& relative) {
        return tessik::platform::FolderBookmark::identity(tessik::platform::FolderBookmark::make(url(relative, true)));
    }
};

// The realm's folder deleted and made again, then granted again with the same
// folder picked: the grant records the new folder, and so does everything it
// fed, whether the realm is shown or stands guard in the background.
TEST_F(AppModelRenewedGrant, ARealmGrantedAgainAfterItsFolderWasMadeAgainWorksFromTheNewGrant) {
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "the active realm" : "a realm standing guard in the background");
        const std::string name = active ? "music" : "films";
        write(name + "/old.txt");
        const tessik::FileUrl realm = grantAndSelect(name);
        harness.publishGrants();
        model().automation().setCadence(tessik::PatrolCadence::standGuard, grantOf(name));
        harness.settle();
        if (!active) {
            grantAndSelect(name + "-other");
            harness.publishGrants();
        }
        ASSERT_TRUE(runningWatcher(name));

        tessik::test::removeTree(path(name));
        write(name + "/report (1).pdf", 20000);
        harness.publishGrants();
        ASSERT_FALSE(model().realmReachability().opens(realm));

        model().grantFlow().regrant(grantOf(name));
        harness.settle();
        ASSERT_EQ(harness.fakes.folderPicker->pendingCount(), 1u);
        harness.fakes.folderPicker->respond(realm);
        harness.settle();
        EXPECT_FALSE(model().errorMessage());

        // The watcher waits for the folder the grant records now.
        const auto watcher = runningWatcher(name);
        ASSERT_TRUE(watcher);
        EXPECT_EQ(watcher->granted, identityNow(name));
        size_t running = 0;
        for (const auto& record : harness.fakes.watchers->watchers())
            if (record->running && record->path == watcher->path) ++running;
        EXPECT_EQ(running, 1u) << "the watcher of the old folder is stopped";

        if (!active) {
            model().selectRealm(realm);
            harness.settle();
        }
        ASSERT_TRUE(model().activeAccess());
        EXPECT_EQ(model().activeAccess()->granted(), identityNow(name));
        // Browse lists the new folder.
        model().session()->reload();
        listOpenFolder();
        EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
        EXPECT_EQ(model().session()->nodes().size(), 1u);
        for (const auto& node : model().session()->nodes()) EXPECT_EQ(node.displayName(), "report (1).pdf");
        // A Trash move from it goes through.
        trash(finding(name + "/report (1).pdf"));
        EXPECT_TRUE(model().lastTrashOperation());
        EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();
        EXPECT_FALSE(exists(path(name + "/report (1).pdf")));
    }
}

// Whatever stands at the path of a realm whose folder was swapped is never
// listed, selected from the sidebar or a territory chip alike, and the realm
// reads as disconnected so that "Grant again…" is offered.
TEST_F(AppModelRenewedGrant, SelectingARealmWhoseFolderIsNotTheGrantedOneListsNothing) {
    const RootSwap::Kind kinds[] = {RootSwap::linkToSlash, RootSwap::linkToFolder, RootSwap::otherFolder};
    size_t n = 0;
    for (const RootSwap::Kind kind : kinds) {
        for (const bool chip : {false, true}) {
            SCOPED_TRACE(std::to_string(int(kind)) + (chip ? " from a territory chip" : " from the sidebar"));
            const std::string name = "realm" + std::to_string(n++);
            write(name + "/own.txt");
            write(name + "-outside/private.txt");
            harness.dir.makeDir("home/" + name);
            const tessik::FileUrl realm = url(name, true);
            stage(model()).grantStore()->grant(realm);
            grantAndSelect("shown" + std::to_string(n));
            harness.publishGrants();
            ASSERT_TRUE(model().realmReachability().opens(realm));

            RootSwap::swap(path(name), kind, path(name + "-outside"));
            // The sidebar's URL carries the directory mark; a chip's is the bare path.
            model().selectRealm(chip ? tessik::FileUrl::fromPath(path(name)) : realm);
            listOpenFolder();
            harness.settle();
            listOpenFolder();

            EXPECT_NE(model().session()->listing(), tessik::ScanSession::Listing::listed);
            EXPECT_TRUE(model().session()->nodes().empty());
            EXPECT_FALSE(model().realmReachability().opens(realm));
        }
    }
}

// "Grant again…" for a realm whose folder is there renews its record; when
// the grants file cannot be saved, that is said and no folder is asked for.
TEST(AppModelRenewedGrantNotSaved, ARenewalThatCouldNotBeSavedSaysSoAndAsksForNoFolder) {
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "lock held elsewhere" : "file cannot be written");
        ModelHarness harness;
        bool failWrites = false;
        tessik::GrantStore::Platform platform = tessik::GrantStore::Platform::standard();
        platform.writeFile = [&failWrites](const std::string& path, std::string_view data) {
            if (failWrites) throw tessik::FsError::posix(ENOSPC, path);
            tessik::StateFile::write(path, data);
        };
        varneth::Services services = harness.services();
        services.grantStore = std::make_shared<tessik::GrantStore>(
            tessik::FileUrl::fromPath(harness.supportPath() + "/grants.json"), tessik::LogSink{}, platform);
        AppModel& model = harness.makeModel(std::move(services));
        const tessik::FileUrl folder = harness.makeRealm("Photos");
        const tessik::Grant grant = stage(model).grantStore()->grant(folder);
        harness.publishGrants();
        const std::string grantsPath = harness.supportPath() + "/grants.json";
        const std::string lockPath = harness.supportPath() + "/.grants.json.lock";
        const std::string saved = tessik::readWholeFile(grantsPath);

        tessik::UniqueFd holder;
        if (lockHeld) {
            holder.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(holder);
            ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        } else {
            failWrites = true;
        }
        QFuture<void> done = model.grantFlow().regrant(grant);
        harness.settle();

        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(harness.fakes.folderPicker->pendingCount(), 0u) << "no folder panel for a folder that is there";
        EXPECT_TRUE(harness.fakes.folderPicker->requests().empty());
        const std::string reason = lockHeld ? tessik::FsError::posix(EWOULDBLOCK, lockPath).description()
                                            : tessik::FsError::posix(ENOSPC, grantsPath).description();
        EXPECT_EQ(model.errorMessage().value_or(QString()).toStdString(),
                  "Varneth could not grant access to Photos (" + reason + "). Nothing was changed.");
        EXPECT_EQ(model.grants(), std::vector<tessik::Grant>{grant});
        EXPECT_EQ(tessik::readWholeFile(grantsPath), saved);
    }
}

}  // namespace
}  // namespace varneth::test
