// Each last-action message names the run it reports, so the banner beside
// it offers that run's undo and no other.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QFuture>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/action_run.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"

namespace varneth::test {
namespace {

class AppModelUndoRuns : public FileActionTest {
protected:
    AppModelUndoRuns() { harness.dir.makeDir("home/Desktop"); }

    void grantDesktop() {
        stage(model()).grantStore()->grant(url("Desktop", true));
        harness.publishGrants();
    }

    // Moves the files at `relatives` (below the home folder, in the active
    // realm) to the Trash in one batch, one ticked finding each.
    void trash(const std::vector<std::string>& relatives) {
        model().fileActions().setReviewOnlyMode(false);
        std::vector<tessik::ReviewFinding> findings;
        for (const auto& relative : relatives) {
            tessik::ReviewFinding finding;
            finding.reason = tessik::ReviewFinding::Reason::duplicateDownload;
            finding.id = std::string(finding.reason.rawValue()) + ":" + relative;
            finding.url = url(relative);
            finding.allocatedSize = 4096;
            findings.push_back(finding);
        }
        stage(model()).setFindings(findings);
        tessik::FindingsSelection selection;
        selection.selectAll(findings);
        model().fileActions().moveFindingsToTrash(selection);
        harness.settle();
    }

    void organiseActiveRealm() {
        QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
        harness.settle();
        ASSERT_TRUE(planning.isFinished() && planning.result());
        model().fileActions().organise(*planning.result());
        harness.settle();
    }

    void takePlaces(const std::vector<std::string>& relatives) {
        for (const auto& relative : relatives) write(relative, 3);
    }
    void freePlaces(const std::vector<std::string>& relatives) {
        for (const auto& relative : relatives) ASSERT_EQ(std::remove(path(relative).c_str()), 0) << relative;
    }
};

// Each message names the run it reports: a Trash move, a tidy, an organise
// run, or an undo of one that left items behind; a message of anything else,
// or of an undo that put everything back, names none, while every record is
// still held.
TEST_F(AppModelUndoRuns, EachMessageNamesTheRunItReports) {
    grantDesktop();
    grantAndSelect("realm");
    for (const char* item : {"realm/Downloads/a.pdf", "Desktop/note.txt", "realm/x.png", "realm/y.png"}) write(item);
    struct Step {
        const char* what;
        std::function<void()> act;
        ActionRun run;
    };
    const std::vector<Step> steps = {
        {"a Trash move", [this] { trash({"realm/Downloads/a.pdf"}); }, ActionRun::trash},
        {"a tidy", [this] { model().fileActions().tidyDesktop(); }, ActionRun::stash},
        {"an organise run", [this] { organiseActiveRealm(); }, ActionRun::organise},
        {"Review Only", [this] { model().fileActions().setReviewOnlyMode(true); }, ActionRun::none},
        {"a put-back that left one item behind",
         [this] {
             takePlaces({"realm/x.png"});
             model().fileActions().undoLastOrganise();
         },
         ActionRun::organise},
        {"a put-back that left none",
         [this] {
             freePlaces({"realm/x.png"});
             model().fileActions().undoLastOrganise();
         },
         ActionRun::none},
        {"an undo that left none", [this] { model().fileActions().undoLastTrash(); }, ActionRun::none},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        harness.settle();
        ASSERT_TRUE(model().lastActionMessage());
        EXPECT_EQ(model().lastActionRun(), step.run) << model().lastActionMessage()->toStdString();
    }
    EXPECT_TRUE(model().lastStashOperation());
    // A cleared message names no run.
    stage(model()).setLastActionMessage(std::nullopt, ActionRun::stash);
    EXPECT_EQ(model().lastActionRun(), ActionRun::none);
}

}  // namespace
}  // namespace varneth::test
