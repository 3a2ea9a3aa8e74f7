// A realm selected while its folder was away (a drive not mounted, a folder
// moved aside) whose very folder comes back: once the sidebar shows it
// connected again, or "Grant again…" found it, the realm shown works again.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "realms/grant_store.h"
#include "review/review_finding.h"

namespace varneth::test {
namespace {

class AppModelReturningRealm : public FileActionTest {};

TEST_F(AppModelReturningRealm, ARealmWhoseFolderCameBackWhileItWasShownMovesToTheTrashAgain) {
    for (const bool regrant : {false, true}) {
        SCOPED_TRACE(regrant ? "\"Grant again…\" once the folder is back" : "the folder back, seen by a look");
        const std::string name = regrant ? "films" : "music";
        write(name + "/report (1).pdf", 20000);
        const tessik::FileUrl realm = grantAndSelect(name);
        grantAndSelect(name + "-other");
        harness.publishGrants();

        // Away while the realm is selected: it reads as disconnected.
        ASSERT_EQ(std::rename(path(name).c_str(), path(name + ".away").c_str()), 0);
        harness.publishGrants();
        model().selectRealm(realm);
        harness.settle();
        listOpenFolder();
        ASSERT_FALSE(model().realmReachability().opens(realm));

        // The very folder is back (the drive mounted again, the folder moved back).
        ASSERT_EQ(std::rename(path(name + ".away").c_str(), path(name).c_str()), 0);
        if (regrant) {
            tessik::Grant grant;
            for (const tessik::Grant& g : model().grants())
                if (g.path == realm.standardized().path()) grant = g;
            model().grantFlow().regrant(grant);
        }
        harness.publishGrants();
        ASSERT_TRUE(model().realmReachability().opens(realm));
        EXPECT_EQ(harness.fakes.folderPicker->pendingCount(), 0u);
        // "Patrol again", as the refusal asks.
        model().patrols().patrolActiveRealm();
        harness.settle();
        ASSERT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();

        tessik::ReviewFinding finding;
        finding.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        finding.url = url(name + "/report (1).pdf");
        finding.id = std::string(finding.reason.rawValue()) + ":report (1).pdf";
        finding.allocatedSize = 20480;
        stage(model()).setFindings({finding});
        model().fileActions().setReviewOnlyMode(false);
        model().fileActions().moveToTrash(finding, *tessik::TrashService::identity(finding.url));
        harness.settle();

        EXPECT_FALSE(exists(path(name + "/report (1).pdf")));
        EXPECT_TRUE(model().lastTrashOperation());
        EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();
    }
}

}  // namespace
}  // namespace varneth::test
