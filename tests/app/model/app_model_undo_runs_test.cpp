// An undo that could bring nothing back (its way blocked for now) keeps the
// message that offers it and its record, so it can be tried again once the
// way is clear; and each last-action message names the run it reports, so
// the banner beside it offers that run's undo and no other.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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

    // The file holds what write() put there (not a stand-in in its place).
    bool original(const std::string& relative) {
        std::ifstream in(path(relative));
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return content == std::string(100, 'x');
    }

    void takePlaces(const std::vector<std::string>& relatives) {
        for (const auto& relative : relatives) write(relative, 3);
    }
    void freePlaces(const std::vector<std::string>& relatives) {
        for (const auto& relative : relatives) ASSERT_EQ(std::remove(path(relative).c_str()), 0) << relative;
    }

    size_t recorded(ActionRun run) {
        switch (run) {
        case ActionRun::trash: return model().lastTrashOperation() ? model().lastTrashOperation()->moved.size() : 0;
        case ActionRun::stash: return model().lastStashOperation() ? model().lastStashOperation()->moved.size() : 0;
        case ActionRun::organise:
            return model().lastOrganiseOperation() ? model().lastOrganiseOperation()->moved.size() : 0;
        case ActionRun::none: break;
        }
        return 0;
    }
};

// Blocked every way (the folder its items left now a link to elsewhere, their
// places taken again), an undo moves nothing: the error says why, and the
// message that offers the undo stays with its record, whole. Once the way is
// clear, the same undo brings everything back.
TEST_F(AppModelUndoRuns, AnUndoThatBroughtNothingBackKeepsItsWayBack) {
    struct Case {
        const char* name;
        ActionRun run;
        std::vector<std::string> items;
        std::function<void()> act;
        std::function<void()> block;
        std::function<void()> unblock;
        std::function<QFuture<void>()> undo;
        const char* blockedLead;
    };
    const std::vector<Case> cases = {
        {"a Trash move whose folder became a link to another",
         ActionRun::trash,
         {"realm/Downloads/a.pdf", "realm/Downloads/b.pdf"},
         [this] {
             grantAndSelect("realm");
             trash({"realm/Downloads/a.pdf", "realm/Downloads/b.pdf"});
         },
         [this] {
             ASSERT_EQ(::rename(path("realm/Downloads").c_str(), path("Downloads.away").c_str()), 0);
             harness.dir.makeDir("home/elsewhere");
             ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("realm/Downloads").c_str()), 0);
         },
         [this] {
             ASSERT_EQ(::unlink(path("realm/Downloads").c_str()), 0);
             ASSERT_EQ(::rename(path("Downloads.away").c_str(), path("realm/Downloads").c_str()), 0);
         },
         [this] { return model().fileActions().undoLastTrash(); },
         "Some items could not be put back because the way to their folder now passes through a symbolic link."},
        {"a Desktop tidy whose places are taken again",
         ActionRun::stash,
         {"Desktop/a.txt", "Desktop/b.txt"},
         [this] {
             grantDesktop();
             model().fileActions().tidyDesktop();
             harness.settle();
         },
         [this] { takePlaces({"Desktop/a.txt", "Desktop/b.txt"}); },
         [this] { freePlaces({"Desktop/a.txt", "Desktop/b.txt"}); },
         [this] { return model().fileActions().undoLastStash(); },
         "Some items could not be put back because their original path is occupied again."},
        {"an organise run whose places are taken again",
         ActionRun::organise,
         {"photos/a.png", "photos/b.png"},
         [this] {
             grantAndSelect("photos");
             organiseActiveRealm();
         },
         [this] { takePlaces({"photos/a.png", "photos/b.png"}); },
         [this] { freePlaces({"photos/a.png", "photos/b.png"}); },
         [this] { return model().fileActions().undoLastOrganise(); },
         "Some items could not be put back because their original path is occupied again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.destroyModel();
        for (const auto& item : c.items) write(item);
        c.act();
        ASSERT_EQ(recorded(c.run), c.items.size());
        for (const auto& item : c.items) ASSERT_FALSE(exists(path(item))) << item;
        const std::optional<QString> message = model().lastActionMessage();
        ASSERT_TRUE(message);

        c.block();
        c.undo();
        harness.settle();
        ASSERT_TRUE(model().errorMessage());
        EXPECT_TRUE(model().errorMessage()->startsWith(QString::fromUtf8(c.blockedLead)))
            << model().errorMessage()->toStdString();
        EXPECT_EQ(model().lastActionMessage().value_or(QStringLiteral("(none)")).toStdString(), message->toStdString())
            << "the undo's message went with nothing undone";
        EXPECT_EQ(recorded(c.run), c.items.size());

        c.unblock();
        c.undo();
        harness.settle();
        EXPECT_EQ(recorded(c.run), 0u);
        EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();
        for (const auto& item : c.items) EXPECT_TRUE(original(item)) << item << " is not back";
    }
}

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
