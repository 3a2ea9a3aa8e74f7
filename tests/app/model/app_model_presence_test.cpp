// What the model says of a realm follows its folder at once: an action or an
// undo that finds the folder away, or not the granted one, says why and has
// the sidebar offer "Grant again…" right away; the message goes once the
// folder is back, or granted again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>

#include "actions/organise_plan.h"
#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "realms/grant.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"
#include "support/folder_swap.h"

namespace varneth::test {
namespace {

using tessik::test::RootSwap;

const QString patrolRefusal =
    QStringLiteral("Varneth no longer has access to this location. Grant access again to patrol it.");
const QString itemRefusal =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to move that item to Trash.");
const QString itemsRefusal =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to move these items to the Trash.");
const QString undoRefusal = QStringLiteral(
    "Varneth no longer has access to the realm these items came from. Grant access again to restore them.");
const QString organiseRefusal =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to organise it.");
const QString putBackRefusal =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to put these items back.");

class AppModelPresence : public FileActionTest {
protected:
    tessik::ReviewFinding finding(const std::string& relative) {
        tessik::ReviewFinding made;
        made.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        made.url = url(relative);
        made.id = std::string(made.reason.rawValue()) + ":" + made.url.lastPathComponent();
        made.allocatedSize = 20480;
        return made;
    }

    tessik::Grant grantOf(const tessik::FileUrl& realm) {
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == realm.standardized().path()) return grant;
        ADD_FAILURE() << "no grant of " << realm.path();
        return {};
    }

    // The realm's own folder back at its path, the stand-in aside again.
    void swapBack(const std::string& relative) {
        const std::string at = path(relative);
        ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, at.c_str(), AT_FDCWD, (at + ".swapped").c_str(),
                            RENAME_EXCHANGE),
                  0);
    }

    // The plan of the realm shown, made while its folder is there.
    tessik::OrganisePlan organisePlan() {
        QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
        harness.settle();
        EXPECT_TRUE(planning.isFinished() && planning.resultCount() == 1 && planning.result());
        return planning.resultCount() == 1 && planning.result() ? *planning.result() : tessik::OrganisePlan{};
    }
};

// Each action and undo, asked for once another folder stands at the realm's
// path (a drive ejected, another volume in its place), moves nothing and says
// that the realm's folder cannot be reached; the sidebar's look has already
// found it disconnected. Once the very folder is back and the folders are
// looked at (the window activated, say), the message goes.
TEST_F(AppModelPresence, AnActionOnARealmThatIsAwaySaysSoAtOnceAndTheMessageGoesWhenItIsBack) {
    struct Case {
        const char* name;
        // Runs while the folder is there: what the action needs beforehand.
        std::function<void(const std::string& realm)> prepare;
        // Runs once the folder is away.
        std::function<void(const std::string& realm)> act;
        QString says;
        // Nothing of the realm moved.
        std::function<bool(const std::string& realm)> unmoved;
    };
    tessik::FindingsSelection ticked;
    std::optional<tessik::OrganisePlan> plan;
    const std::vector<Case> cases = {
        {"a patrol", [](const std::string&) {},
         [this](const std::string&) { model().patrols().patrolActiveRealm(); }, patrolRefusal,
         [this](const std::string&) { return !model().latestSnapshot(); }},
        {"one finding moved to the Trash",
         [this](const std::string& realm) { stage(model()).setFindings({finding(realm + "/a.pdf")}); },
         [this](const std::string& realm) {
             const tessik::ReviewFinding item = finding(realm + "/a.pdf");
             model().fileActions().moveToTrash(item, *tessik::TrashService::identity(url(realm + ".swapped/a.pdf")));
         },
         itemRefusal, [this](const std::string& realm) { return exists(path(realm + ".swapped/a.pdf")); }},
        {"three ticked findings moved to the Trash",
         [this, &ticked](const std::string& realm) {
             stage(model()).setFindings(
                 {finding(realm + "/a.pdf"), finding(realm + "/b.pdf"), finding(realm + "/c.pdf")});
             ticked = tessik::FindingsSelection();
             for (const auto& item : model().findings()) ticked.toggle(item);
         },
         [this, &ticked](const std::string&) { model().fileActions().moveFindingsToTrash(ticked); }, itemsRefusal,
         [this](const std::string& realm) {
             return exists(path(realm + ".swapped/a.pdf")) && exists(path(realm + ".swapped/b.pdf")) &&
                    exists(path(realm + ".swapped/c.pdf")) && model().findings().size() == 3;
         }},
        {"the undo of a Trash move",
         [this](const std::string& realm) {
             const tessik::ReviewFinding item = finding(realm + "/a.pdf");
             stage(model()).setFindings({item});
             model().fileActions().moveToTrash(item, *tessik::TrashService::identity(item.url));
             harness.settle();
             ASSERT_TRUE(model().lastTrashOperation());
         },
         [this](const std::string&) { model().fileActions().undoLastTrash(); }, undoRefusal,
         [this](const std::string& realm) {
             return !exists(path(realm + ".swapped/a.pdf")) && model().lastTrashOperation().has_value();
         }},
        {"Organise this realm", [](const std::string&) {},
         [this, &plan](const std::string&) {
             QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
             harness.settle();
             ASSERT_TRUE(planning.isFinished() && planning.resultCount() == 1);
             plan = planning.result();
         },
         organiseRefusal, [&plan](const std::string&) { return !plan.has_value(); }},
        {"an organise run planned before", [this, &plan](const std::string&) { plan = organisePlan(); },
         [this, &plan](const std::string&) { model().fileActions().organise(*plan); }, organiseRefusal,
         [this](const std::string& realm) { return exists(path(realm + ".swapped/shot.png")); }},
        {"the put-back of an organise run",
         [this](const std::string& realm) {
             model().fileActions().organise(organisePlan());
             harness.settle();
             ASSERT_TRUE(exists(path(realm + "/Images/shot.png")));
         },
         [this](const std::string&) { model().fileActions().undoLastOrganise(); }, putBackRefusal,
         [this](const std::string& realm) {
             return exists(path(realm + ".swapped/Images/shot.png")) && model().lastOrganiseOperation().has_value();
         }},
    };

    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string realm = "drive" + std::to_string(n++);
        for (const char* name : {"/a.pdf", "/b.pdf", "/c.pdf"}) write(realm + name, 20000);
        write(realm + "/shot.png");
        write(realm + "-other/a.pdf", 20000);
        const tessik::FileUrl root = grantAndSelect(realm);
        harness.publishGrants();
        model().fileActions().setReviewOnlyMode(false);
        c.prepare(realm);
        stage(model()).setErrorMessage(std::nullopt);
        ASSERT_TRUE(model().realmReachability().opens(root));

        RootSwap::swap(path(realm), RootSwap::otherFolder, path(realm + "-other"));
        c.act(realm);
        harness.settle();
        EXPECT_EQ(model().errorMessage().value_or(QString()), c.says);
        EXPECT_TRUE(c.unmoved(realm));
        EXPECT_FALSE(model().realmReachability().opens(root)) << "the sidebar offers \"Grant again…\" at once";

        // The drive is back: the next look takes the message away.
        swapBack(realm);
        model().grantFlow().lookAtFolders();
        harness.settle();
        EXPECT_TRUE(model().realmReachability().opens(root));
        EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();
    }
}

// "Grant again…" that renews the realm (its folder was made again) takes the
// message about its absence away; a message that came after it stays, however
// the folder fares, and so does one whose folder is still away.
TEST_F(AppModelPresence, TheAbsenceMessageGoesWithAGrantAgainAndOnlyItGoes) {
    write("music/a.pdf", 20000);
    const tessik::FileUrl music = grantAndSelect("music");
    harness.publishGrants();
    tessik::test::removeTree(path("music"));
    write("music/a.pdf", 20000);
    model().patrols().patrolActiveRealm();
    harness.settle();
    ASSERT_EQ(model().errorMessage().value_or(QString()), patrolRefusal);
    // Another look while it is still away keeps it.
    model().grantFlow().lookAtFolders();
    harness.settle();
    EXPECT_EQ(model().errorMessage().value_or(QString()), patrolRefusal);

    model().grantFlow().regrant(grantOf(music));
    harness.settle();
    ASSERT_EQ(harness.fakes.folderPicker->pendingCount(), 1u);
    harness.fakes.folderPicker->respond(music);
    harness.settle();
    EXPECT_TRUE(model().realmReachability().opens(music));
    EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();

    // Away again; the user then does something else that fails for its own reason.
    write("films/a.pdf", 20000);
    write("films-other/a.pdf", 20000);
    const tessik::FileUrl films = grantAndSelect("films");
    harness.publishGrants();
    RootSwap::swap(path("films"), RootSwap::otherFolder, path("films-other"));
    model().patrols().patrolActiveRealm();
    harness.settle();
    ASSERT_EQ(model().errorMessage().value_or(QString()), patrolRefusal);
    model().fileActions().setReviewOnlyMode(true);
    const tessik::ReviewFinding item = finding("films/a.pdf");
    stage(model()).setFindings({item});
    model().fileActions().moveToTrash(item, *tessik::TrashService::identity(url("films.swapped/a.pdf")));
    harness.settle();
    const QString reviewOnly = QStringLiteral("Review Only stopped that Trash action. Nothing was changed.");
    ASSERT_EQ(model().errorMessage().value_or(QString()), reviewOnly);
    swapBack("films");
    model().grantFlow().lookAtFolders();
    harness.settle();
    EXPECT_TRUE(model().realmReachability().opens(films));
    EXPECT_EQ(model().errorMessage().value_or(QString()), reviewOnly);
}

}  // namespace
}  // namespace varneth::test
